/*
 * Checks how codeset and locale names map to a charset, with utf8 as the result for unknown,
 * missing and empty codesets.
 */
#include "terminal/terminal_charset.h"

#include <gtest/gtest.h>

namespace volra {
namespace {

TEST(TerminalCharset, CodesetNamesInAnySpelling) {
  EXPECT_EQ(charsetOfCodeset("shift_jis"), TerminalCharset::shiftJis);
  EXPECT_EQ(charsetOfCodeset("SHIFT-JIS"), TerminalCharset::shiftJis);
  EXPECT_EQ(charsetOfCodeset("windows-31j"), TerminalCharset::shiftJis);
  EXPECT_EQ(charsetOfCodeset("EUC-JP"), TerminalCharset::eucJp);
  // Folding gives "ANSIX3.41968", which equals no key.
  EXPECT_EQ(charsetOfCodeset("ANSI_X3.4-1968"), TerminalCharset::utf8);
  EXPECT_EQ(charsetOfCodeset("ISO-8859-1"), TerminalCharset::utf8);
  EXPECT_EQ(charsetOfCodeset(""), TerminalCharset::utf8);
}

TEST(TerminalCharset, LocaleNamesGiveTheirCodesetsCharset) {
  EXPECT_EQ(charsetOfLocaleName("ja_JP.eucJP"), TerminalCharset::eucJp);
  // Cutting after "." and before "@" leaves "Windows-31J", which folds to the key "WINDOWS31J".
  EXPECT_EQ(charsetOfLocaleName("ja_JP.Windows-31J@euro"), TerminalCharset::shiftJis);
  EXPECT_EQ(charsetOfLocaleName("ja_JP"), TerminalCharset::utf8);
  EXPECT_EQ(charsetOfLocaleName(""), TerminalCharset::utf8);
}

}  // namespace
}  // namespace volra

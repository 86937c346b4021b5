/*
 * Feeds CP932 characters to terminalGlyph and compares the bytes and the width flag it returns.
 * UTF-8 and EUC-JP each have a table of cases run by a parameterised test; a plain test covers
 * Shift-JIS and compares the bytes alone. The tests share one converter, so the expected bytes
 * rest on what it gives.
 */
#include "terminal/terminal_glyph.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/support/host_cp932.h"

namespace volra {
namespace {

const Cp932Converter& cp932 = testing::hostCp932();

struct GlyphCase {
  const char* name;
  std::string character;  // CP932
  std::string utf8Terminal;
  // False for a converted double-byte character outside the wide ranges; a "?" replacement is
  // certain, as each "?" takes one column.
  bool widthCertain;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in GlyphCase's namespace;
// failures then show the case name.
void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }

class Utf8Glyphs : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Utf8Glyphs, ConvertWithTheirWidth) {
  const GlyphCase& c = GetParam();
  const TerminalGlyph glyph = terminalGlyph(c.character, TerminalCharset::utf8, cp932);
  EXPECT_EQ(glyph.bytes, c.utf8Terminal);
  EXPECT_EQ(glyph.widthCertain, c.widthCertain);
}

// "\x82\xa0" becomes U+3042, inside 0x3041 to 0x33FF, so its width is certain; "\x81\xa8" becomes
// U+2192, below 0x2E80, so it is not. The single bytes 0x82 and 0xA0 lie below 0xA1 and turn into
// "?" before any conversion, while "\x85\x40" fails in toUtf8 and gives one "?" per byte.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Glyphs,
                         ::testing::Values(GlyphCase{"Ascii", "A", "A", true}, GlyphCase{"Backslash", "\\", "\\", true},
                                           GlyphCase{"HalfWidthKatakana", "\xb1", "\xef\xbd\xb1", true},  // ｱ
                                           GlyphCase{"Hiragana", "\x82\xa0", "\xe3\x81\x82", true},       // あ
                                           GlyphCase{"Kanji", "\x94\x46", "\xe8\xaa\x8d", true},          // 認
                                           GlyphCase{"IdeographicSpace", "\x81\x40", "\xe3\x80\x80", true},
                                           GlyphCase{"FullWidthLetter", "\x82\x60", "\xef\xbc\xa1", true},  // Ａ
                                           GlyphCase{"ArrowOfAmbiguousWidth", "\x81\xa8", "\xe2\x86\x92", false},  // →
                                           GlyphCase{"GreekOfAmbiguousWidth", "\x83\x9f", "\xce\x91", false},      // Α
                                           GlyphCase{"UnassignedDoubleByte", "\x85\x40", "??", true},
                                           GlyphCase{"EscapeByte", "\x1b", "?", true},
                                           GlyphCase{"Delete", "\x7f", "?", true},
                                           GlyphCase{"UnassignedSingleByte", "\xa0", "?", true},
                                           GlyphCase{"LoneLeadByte", "\x82", "?", true}),
                         [](const ::testing::TestParamInfo<GlyphCase>& testCase) {
                           // GoogleTest needs these names unique within the suite and free of
                           // spaces and punctuation.
                           return std::string(testCase.param.name);
                         });

// A separate fixture keeps these cases from running against the UTF-8 expectations.
class EucJpGlyphs : public ::testing::TestWithParam<GlyphCase> {};

// The expected bytes are the EUC-JP terminal's (in the utf8Terminal field).
TEST_P(EucJpGlyphs, ConvertWithTheirWidth) {
  const GlyphCase& c = GetParam();
  const TerminalGlyph glyph = terminalGlyph(c.character, TerminalCharset::eucJp, cp932);
  EXPECT_EQ(glyph.bytes, c.utf8Terminal);
  EXPECT_EQ(glyph.widthCertain, c.widthCertain);
}

INSTANTIATE_TEST_SUITE_P(Cases, EucJpGlyphs,
                         ::testing::Values(GlyphCase{"Ascii", "A", "A", true},
                                           GlyphCase{"HalfWidthKatakana", "\xb1", "\x8e\xb1", true},           // ｱ
                                           GlyphCase{"Kanji", "\x94\x46", "\xc7\xa7", true},                   // 認
                                           GlyphCase{"ArrowOfAmbiguousWidth", "\x81\xa8", "\xa2\xaa", false},  // →
                                           GlyphCase{"NecCircledDigitIsTwoQuestionMarks", "\x87\x40", "??", true},  // ①
                                           GlyphCase{"IbmExtensionIsTwoQuestionMarks", "\xfa\x40", "??", true},  // ⅰ
                                           GlyphCase{"UnassignedDoubleByte", "\x85\x40", "??", true},
                                           GlyphCase{"EscapeByte", "\x1b", "?", true},
                                           GlyphCase{"LoneLeadByte", "\x82", "?", true}),
                         [](const ::testing::TestParamInfo<GlyphCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

// The single-byte check comes before the Shift-JIS pass-through, so 0x1B and a lone 0x82 still
// become "?".
TEST(TerminalGlyph, ShiftJisTerminalGetsTheBytesButNoControls) {
  EXPECT_EQ(terminalGlyph("\x82\xa0", TerminalCharset::shiftJis, cp932).bytes, "\x82\xa0");
  EXPECT_EQ(terminalGlyph("\xb1", TerminalCharset::shiftJis, cp932).bytes, "\xb1");
  EXPECT_EQ(terminalGlyph("\x1b", TerminalCharset::shiftJis, cp932).bytes, "?");
  EXPECT_EQ(terminalGlyph("\x82", TerminalCharset::shiftJis, cp932).bytes, "?");
}

}  // namespace
}  // namespace volra

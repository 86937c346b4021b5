/*
 * Checks the charset functions against tables of environment settings and fixed byte strings. One
 * parameterized suite sets the three locale variables and asks localeCharset for the result;
 * another sends CP932 bytes through iconvCp932 to EUC-JP and, where a form exists, back again.
 * Plain tests cover UTF-8 and refused EUC-JP input. The converters behind these calls are static,
 * so cases run in one process share them.
 */
#include "platform/linux/linux_charset.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/scoped_env.h"

namespace volra::linux_host {
namespace {

using ::volra::testing::ScopedEnv;

struct LocaleCase {
  // Becomes the test's suffix, so it must be unique in the table and hold only letters, digits and
  // underscores.
  const char* name;
  const char* lcAll;  // "" stands for unset, as it does to the C library
  const char* lcCtype;
  const char* lang;
  TerminalCharset charset;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LocaleCase.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class LocaleCharset : public ::testing::TestWithParam<LocaleCase> {};

// Only C, C.UTF-8 and POSIX are taken to be installed: the Japanese locales
// are named here as a user's environment names them on a machine without
// them, and on one with them the codeset they report is the same.
TEST_P(LocaleCharset, ComesFromTheCodesetOrTheLocaleName) {
  const LocaleCase& c = GetParam();
  // localeCharset reads the environment anew at each call, so all three variables are set before
  // it and stay set until the check is done.
  ScopedEnv all("LC_ALL", c.lcAll);
  ScopedEnv ctype("LC_CTYPE", c.lcCtype);
  ScopedEnv lang("LANG", c.lang);
  EXPECT_EQ(localeCharset(), c.charset);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleCharset,
    ::testing::Values(LocaleCase{"NothingSet", "", "", "", TerminalCharset::utf8},
                      LocaleCase{"CLocale", "C", "", "", TerminalCharset::utf8},
                      LocaleCase{"Posix", "", "", "POSIX", TerminalCharset::utf8},
                      LocaleCase{"InstalledUtf8", "C.UTF-8", "", "", TerminalCharset::utf8},
                      LocaleCase{"UninstalledJapaneseUtf8", "", "", "ja_JP.UTF-8", TerminalCharset::utf8},
                      LocaleCase{"EucJpByName", "", "", "ja_JP.eucJP", TerminalCharset::eucJp},
                      LocaleCase{"EucJpSpelledOut", "", "ja_JP.EUC-JP", "", TerminalCharset::eucJp},
                      LocaleCase{"ShiftJisByName", "", "", "ja_JP.SJIS", TerminalCharset::shiftJis},
                      LocaleCase{"Cp932ByName", "ja_JP.CP932", "", "", TerminalCharset::shiftJis},
                      LocaleCase{"Windows31jWithModifier", "", "", "ja_JP.Windows-31J@euro", TerminalCharset::shiftJis},
                      LocaleCase{"NameWithoutCodeset", "", "", "ja_JP", TerminalCharset::utf8},
                      LocaleCase{"LcAllBeforeLang", "ja_JP.eucJP", "", "ja_JP.SJIS", TerminalCharset::eucJp},
                      LocaleCase{"LcCtypeBeforeLang", "", "ja_JP.SJIS", "C.UTF-8", TerminalCharset::shiftJis}),
    [](const ::testing::TestParamInfo<LocaleCase>& testCase) { return std::string(testCase.param.name); });

TEST(LinuxCharset, ConvertsBothWaysAndRefusesWhatDoesNotConvert) {
  EXPECT_EQ(cp932ToUtf8("\x82\xa0"), "\xe3\x81\x82");  // HIRAGANA A
  EXPECT_EQ(utf8ToCp932("\xe3\x81\x82"), "\x82\xa0");
  // iconv fails both on a character without a target form and on input that ends inside one;
  // either way the result is nothing, not the part converted so far.
  EXPECT_EQ(utf8ToCp932("\xf0\x9f\x98\x80"), std::nullopt);  // an emoji CP932 lacks
  EXPECT_EQ(cp932ToUtf8("\x82"), std::nullopt);              // a lone lead byte
}

struct EucCase {
  const char* name;
  std::string cp932;
  std::optional<std::string> eucJp;  // nothing: EUC-JP lacks it
};
void PrintTo(const EucCase& c, std::ostream* os) { *os << c.name; }

class EucJp : public ::testing::TestWithParam<EucCase> {};

TEST_P(EucJp, ConvertsJisX0208AndRefusesTheExtensions) {
  const EucCase& c = GetParam();
  const Cp932Converter& convert = iconvCp932();
  EXPECT_EQ(convert.toEucJp(c.cp932), c.eucJp);
  // A refused case has no EUC-JP bytes to send back, and reading the empty optional would be
  // undefined.
  if (c.eucJp) {
    EXPECT_EQ(convert.fromEucJp(*c.eucJp), c.cp932);
  }
}

// The bytes follow from row and cell: 82 A0 is row 4, cell 2, and EUC-JP adds A0 to each, giving
// A4 A2. Half-width katakana keep their byte behind 8E. 87 40 is row 13, outside JIS X 0208, and
// one such character refuses the whole string, the convertible A before it included.
INSTANTIATE_TEST_SUITE_P(
    Cases, EucJp,
    ::testing::Values(EucCase{"Ascii", "FOO.LZH", "FOO.LZH"}, EucCase{"Hiragana", "\x82\xa0", "\xa4\xa2"},  // あ
                      EucCase{"Kanji", "\x94\x46\x8e\xaf\x96\xbc", "\xc7\xa7\xbc\xb1\xcc\xbe"},             // 認識名
                      EucCase{"HalfWidthKatakana", "\xb1", "\x8e\xb1"},                                     // ｱ
                      EucCase{"Arrows", "\x81\xa9\x81\xa8", "\xa2\xab\xa2\xaa"},                            // ←→
                      EucCase{"WaveDash", "\x81\x60", "\xa1\xc1"},                                          // ～
                      EucCase{"FullWidthMinus", "\x81\x7c", "\xa1\xdd"},                                    // －
                      EucCase{"BoxDrawingRow8", "\x84\x9f", "\xa8\xa1"},                                    // ─
                      EucCase{"LastRowOfJisX0208", "\xea\xa4", "\xf4\xa6"},                                 // 熙
                      EucCase{"NecCircledDigit", "\x87\x40", std::nullopt},                                 // ①
                      EucCase{"NecParenthesisedKabu", "\x87\x8d", std::nullopt},                            // ㈱
                      EucCase{"NecSelectedIbm", "\xed\x40", std::nullopt},                                  // 纊
                      EucCase{"IbmExtension", "\xfa\x40", std::nullopt},                                    // ⅰ
                      EucCase{"UserDefined", "\xf0\x40", std::nullopt},
                      EucCase{"OneBadCharacterSpoilsAll", "A\x87\x40", std::nullopt}),
    [](const ::testing::TestParamInfo<EucCase>& testCase) { return std::string(testCase.param.name); });

// fromEucJp checks the bytes before iconv sees them, whereas toEucJp checks iconv's output, so
// this direction needs refusals of its own.
TEST(LinuxCharset, EucJpInputOutsideJisX0208IsRefused) {
  const Cp932Converter& convert = iconvCp932();
  EXPECT_EQ(convert.fromEucJp("\xad\xa1"), std::nullopt);      // NEC row 13
  EXPECT_EQ(convert.fromEucJp("\x8f\xb0\xa1"), std::nullopt);  // JIS X 0212
  EXPECT_EQ(convert.fromEucJp("\xa4"), std::nullopt);          // cut short
}

}  // namespace
}  // namespace volra::linux_host

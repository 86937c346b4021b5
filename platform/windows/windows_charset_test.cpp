#include "platform/windows/windows_charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace volra::windows_host {
namespace {

struct CodeCase {
  const char* name;
  std::string cp932;
  std::wstring wide;  // empty: does not convert
  std::string back;   // the code the way back gives
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CodeCase. A failure then shows the row's name.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class SystemCodePage : public ::testing::TestWithParam<CodeCase> {};

TEST_P(SystemCodePage, ConvertsAndComesBackAsTheSystemPrefers) {
  const CodeCase& c = GetParam();
  const std::optional<std::wstring> wide = cp932ToWide(c.cp932);
  // An empty wide string marks a refusal, so empty input cannot be a row here: it converts to an
  // empty string, which the next test checks.
  if (c.wide.empty()) {
    EXPECT_EQ(wide, std::nullopt);
    return;
  }
  // ASSERT rather than EXPECT, because the lines below dereference wide.
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(*wide, c.wide);
  EXPECT_EQ(wideToCp932(*wide), c.back);
}

// Where cp932 and back differ, the row is a duplicate: ED 40 reads as U+7E8A, which goes back as
// FA 5C. In the refused rows back is not looked at. The names become test names, so each must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Codes, SystemCodePage,
    ::testing::Values(CodeCase{"Ascii", "FOO.LZH", L"FOO.LZH", "FOO.LZH"},
                      CodeCase{"BackslashIsYenByte", "\x5c", L"\\", "\x5c"},
                      CodeCase{"HalfWidthKatakana", "\xb1\xdd", L"\uff71\uff9d", "\xb1\xdd"},
                      CodeCase{"Kanji", "\x94\x46\x8e\xaf\x96\xbc", L"\u8a8d\u8b58\u540d", "\x94\x46\x8e\xaf\x96\xbc"},
                      CodeCase{"SecondByteLikeBackslash", "\x83\x5c", L"\u30bd", "\x83\x5c"},
                      CodeCase{"WaveDashIsFullWidthTilde", "\x81\x60", L"\uff5e", "\x81\x60"},
                      CodeCase{"NotSign", "\x81\xca", L"\uffe2", "\x81\xca"},
                      CodeCase{"NecCircledOne", "\x87\x40", L"\u2460", "\x87\x40"},
                      CodeCase{"IbmSmallRomanOne", "\xfa\x40", L"\u2170", "\xfa\x40"},
                      CodeCase{"UserDefinedArea", "\xf0\x40", L"\ue000", "\xf0\x40"},
                      // Duplicates: several codes for one character, one way back.
                      CodeCase{"NecApproxEqualGoesToJisRow2", "\x87\x90", L"\u2252", "\x81\xe0"},
                      CodeCase{"NecBecauseGoesToJisRow2", "\x87\x9a", L"\u2235", "\x81\xe6"},
                      CodeCase{"NecSelectedIbmKanjiGoesToIbm", "\xed\x40", L"\u7e8a", "\xfa\x5c"},
                      CodeCase{"NecSelectedIbmRomanGoesToIbm", "\xee\xef", L"\u2170", "\xfa\x40"},
                      CodeCase{"IbmRomanCapitalGoesToNec", "\xfa\x4a", L"\u2160", "\x87\x54"},
                      CodeCase{"IbmNotSignGoesToJis", "\xfa\x54", L"\uffe2", "\x81\xca"},
                      CodeCase{"IbmBecauseGoesToJis", "\xfa\x5b", L"\u2235", "\x81\xe6"},
                      // Refused.
                      CodeCase{"LoneLeadByte", "A\x82", L"", ""}, CodeCase{"LeadByteAndBlank", "\x82\x20", L"", ""},
                      CodeCase{"UnassignedRow", "\x85\x40", L"", ""}, CodeCase{"ByteA0", "\xa0", L"", ""},
                      CodeCase{"ByteFD", "\xfd", L"", ""}),
    [](const ::testing::TestParamInfo<CodeCase>& testCase) { return std::string(testCase.param.name); });

TEST(SystemCodePageTest, CharactersTheCodePageLacksAreRefusedWithoutStandIns) {
  // "Best fit" would give "e", "\\" and "?"; the program takes none of them.
  EXPECT_EQ(wideToCp932(L"caf\u00e9"), std::nullopt);
  EXPECT_EQ(wideToCp932(L"\u00a5100"), std::nullopt);
  EXPECT_EQ(wideToCp932(L"\U0001F600"), std::nullopt);
  EXPECT_EQ(wideToCp932(L"\xd800"), std::nullopt);  // an unpaired surrogate
  EXPECT_EQ(wideToCp932(L""), "");
  EXPECT_EQ(cp932ToWide(""), L"");
}

TEST(SystemCodePageTest, Utf8BothWays) {
  EXPECT_EQ(cp932ToUtf8("\x82\xa0"), "\xe3\x81\x82");  // HIRAGANA A
  EXPECT_EQ(utf8ToCp932("\xe3\x81\x82"), "\x82\xa0");
  EXPECT_EQ(utf8ToCp932("\xf0\x9f\x98\x80"), std::nullopt);  // an emoji CP932 lacks
  // C3 opens a two-byte sequence, but 28 is "(" and no continuation byte.
  EXPECT_EQ(utf8ToCp932("\xc3\x28"), std::nullopt);          // invalid UTF-8
  EXPECT_EQ(cp932ToUtf8("\x82"), std::nullopt);              // a lone lead byte
  EXPECT_EQ(wideToUtf8(L"\xdc00"), std::nullopt);            // an unpaired surrogate
  EXPECT_EQ(utf8ToWide("\xe8\xaa\x8d"), L"\u8a8d");
}

}  // namespace
}  // namespace volra::windows_host

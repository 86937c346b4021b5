/*
 * Pins the byte arithmetic between Shift-JIS and EUC-JP with literal byte strings. One table
 * drives both directions: each row goes through sjisToEucJp, and a result that exists goes back
 * through eucJpToSjis. Two plain tests then cover EUC-JP input that has to be refused, for the
 * converter and for isJisEucJp.
 */
#include "text/euc_jp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace volra {
namespace {

struct Case {
  // Becomes the suffix of the gtest test name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  std::string sjis;
  std::optional<std::string> eucJp;  // nothing: no EUC-JP form
};

class EucJpTest : public ::testing::TestWithParam<Case> {};

// Each case both ways: a Shift-JIS text that converts comes back as it was.
TEST_P(EucJpTest, ConvertsCellForCell) {
  const Case& c = GetParam();
  EXPECT_EQ(sjisToEucJp(c.sjis), c.eucJp);
  // A refused text has no bytes to convert back, and dereferencing an empty optional is undefined.
  if (c.eucJp) {
    EXPECT_EQ(eucJpToSjis(*c.eucJp), c.sjis);
  }
}

// The trail byte 0x7F is skipped, so 0x7E gives cell 63 (0xDF) and 0x80 gives cell 64 (0xE0). For
// 0xEA 0xA4, (0xEA - 0xC1) * 2 + 1 is 83, the trail from 0x9F up makes it row 84, and the cell is
// 0xA4 - 0x9E = 6.
INSTANTIATE_TEST_SUITE_P(
    Cells, EucJpTest,
    ::testing::Values(Case{"Ascii", "A.LZH", "A.LZH"}, Case{"HalfWidthKatakana", "\xb6\xc5", "\x8e\xb6\x8e\xc5"},
                      Case{"Row1FullWidthSpace", "\x81\x40", "\xa1\xa1"},
                      Case{"OddRowLastCellBefore7F", "\x81\x7e", "\xa1\xdf"},
                      Case{"OddRowCellAfter7F", "\x81\x80", "\xa1\xe0"},
                      Case{"EvenRowFirstCell", "\x81\x9f", "\xa2\xa1"},
                      Case{"Kanji", "\x93\xfa\x96\x7b\x8c\xea", "\xc6\xfc\xcb\xdc\xb8\xec"},
                      Case{"LeadByteE0", "\xe0\x40", "\xdf\xa1"}, Case{"LastRow84", "\xea\xa4", "\xf4\xa6"},
                      Case{"NecRow13", "\x87\x40", std::nullopt}, Case{"IbmExtension", "\xfa\x40", std::nullopt},
                      Case{"UserDefined", "\xf0\x40", std::nullopt}, Case{"LeadByteAlone", "A\x93", std::nullopt},
                      Case{"SecondByte7F", "\x81\x7f", std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& testCase) { return std::string(testCase.param.name); });

TEST(EucJpTest, EucJpWithoutAShiftJisFormIsRefused) {
  EXPECT_EQ(eucJpToSjis("\xad\xa1"), std::nullopt) << "row 13";
  // Fails at its first pair, since 0x8F is neither 0x8E nor within 0xA1 to 0xFE.
  EXPECT_EQ(eucJpToSjis("\x8f\xa2\xaf"), std::nullopt) << "JIS X 0212";
  EXPECT_EQ(eucJpToSjis("\x8e\xe0"), std::nullopt) << "no half-width katakana";
  EXPECT_EQ(eucJpToSjis("\xc6"), std::nullopt) << "a lead byte alone";
}

// The cells a terminal of EUC-JP shows, as the host's converters are held to.
TEST(EucJpTest, JisCellsAloneAreJisEucJp) {
  EXPECT_TRUE(isJisEucJp("A\x8e\xb6\xa1\xa1\xc6\xfc\xf4\xa6"));
  EXPECT_TRUE(isJisEucJp(""));
  EXPECT_FALSE(isJisEucJp("\xad\xa1")) << "row 13";
  // Both bytes are in range, so the row check alone refuses it: 0xF5 - 0xA0 = 85.
  EXPECT_FALSE(isJisEucJp("\xf5\xa1")) << "row 85";
  EXPECT_FALSE(isJisEucJp("\x8f\xa2\xaf")) << "JIS X 0212";
  EXPECT_FALSE(isJisEucJp("\x8e\xe0")) << "no half-width katakana";
  EXPECT_FALSE(isJisEucJp("\xc6")) << "a lead byte alone";
}

}  // namespace
}  // namespace volra

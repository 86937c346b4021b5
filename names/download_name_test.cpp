#include "names/download_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "tests/support/sjis.h"

namespace volra {
namespace {

using testing::sjis;

struct NameCase {
  const char* label;
  std::string date;
  std::string time;
  std::string expected;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class DownloadNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(DownloadNameTest, BuildsTheNameFromTheTakenBytes) {
  const NameCase& c = GetParam();
  EXPECT_EQ(downloadName(c.date, c.time).bytes(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, DownloadNameTest,
    ::testing::Values(NameCase{"October", "92/10/05", "12:34:56", "X2A05123.456"},
                      NameCase{"January", "99/01/31", "23:59:07", "X9131235.907"},
                      // The separators inside the words are never looked at.
                      NameCase{"DashedDate", "92-10-05", "12-34-56", "X2A05123.456"},
                      NameCase{"OtherSeparators", "92x10y05", "12.34,56", "X2A05123.456"},
                      NameCase{"MonthZero", "92/00/05", "12:34:56", "X2005123.456"},
                      NameCase{"MonthBlankSeven", "92/ 7/05", "12:34:56", "X2705123.456"},
                      NameCase{"MonthLetters", "92/AB/05", "12:34:56", "X2005123.456"},
                      NameCase{"MonthAmpersand", "92/&7/05", "12:34:56", "X2005123.456"},
                      NameCase{"MonthFullWidthDigit", sjis("92/１/05"), "12:34:56", "X2105123.456"},
                      NameCase{"MonthHalfRoundsToEven", "92/.5/05", "12:34:56", "X2005123.456"},
                      NameCase{"MonthWithPoint", "92/1./05", "12:34:56", "X2105123.456"},
                      // Months of 16 and more, and negative ones, give more than eight
                      // bytes before the ".".
                      NameCase{"MonthSixteen", "92/16/05", "12:34:56", "X21005123.456"},
                      NameCase{"MonthNegative", "92/-1/05", "12:34:56", "X2FFFFFFFF05123.456"},
                      NameCase{"LongerWords", "92/10/05/99", "12:34:56.78", "X2A05123.456"},
                      // Short words: a part beyond the end contributes nothing.
                      NameCase{"TimeWithoutSeconds", "92/10/05", "12:34", "X2A05123.4"},
                      NameCase{"TimeOfSevenBytes", "92/10/05", "12:34:5", "X2A05123.45"},
                      NameCase{"DateOfSixBytes", "92/10/", "12:34:56", "X2A123.456"},
                      NameCase{"DateOfFiveBytes", "92/10", "12:34:56", "X2A123.456"},
                      NameCase{"DateOfSevenBytes", "92/10/0", "12:34:56", "X2A0123.456"},
                      NameCase{"DateOfOneByte", "9", "12:34:56", "X0123.456"}, NameCase{"BothEmpty", "", "", "X0."},
                      // Byte cuts go straight through double-byte characters: bytes 1-2 of
                      // 'ＡＢ:56' are 'Ａ', byte 4 is the second byte of 'Ｂ' (0x61), byte 5
                      // is the ":".
                      NameCase{"TimeOfDoubleByteCharacters", "92/10/05", sjis("ＡＢ:56"), "X2A05\x82\x60\x61.:6"}),
    [](const ::testing::TestParamInfo<NameCase>& testCase) { return std::string(testCase.param.label); });

TEST(ReadMonthTest, ReadsTheFieldAsADecimalNumber) {
  struct Case {
    std::string field;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"10", 10},
      {"07", 7},
      {"00", 0},
      {"12", 12},
      // Blanks, TABs, CRs and LFs are skipped wherever they stand.
      {" 7", 7},
      {"7 ", 7},
      {"1 2", 12},
      {"\t7", 7},
      {"1\r\n2", 12},
      {"- 3", -3},
      // Sign and point.
      {"-1", -1},
      {"+7", 7},
      {"1.", 1},
      {".", 0},
      {"-", 0},
      {"-.", 0},
      // Rounding to the nearest, a tie to the even neighbour.
      {".5", 0},
      {"1.5", 2},
      {"2.5", 2},
      {"3.5", 4},
      {"2.51", 3},
      {"2.500001", 3},
      {"0.49", 0},
      {"-1.5", -2},
      {"-2.5", -2},
      {"-2.6", -3},
      // Full-width digits count as their digits; other full-width signs do not.
      {sjis("１"), 1},
      {sjis("１２"), 12},
      {sjis("1２"), 12},
      {sjis("－1"), 0},
      {sjis("1．5"), 1},
      // The number ends at the first byte that cannot continue it.
      {"AB", 0},
      {"1A", 1},
      {"1-", 1},
      {"--1", 0},
      {"1.2.3", 1},
      {"1E2", 1},
      {"1\x82", 1},
      {"", 0},
      // No radix prefixes: a field beginning with "&" reads as 0.
      {"&7", 0},
      {"&H", 0},
      {"&J", 0},
      {" &7", 0},
      {"7&", 7},
      // The 32-bit range; beyond it the value stops at the nearer end.
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"99999999999999999999", std::numeric_limits<std::int32_t>::max()},
      {"-99999999999999999999", std::numeric_limits<std::int32_t>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field '" + c.field + "'");
    EXPECT_EQ(readMonth(c.field), c.expected);
  }
}

TEST(HexTextTest, WritesUpperCaseDigitsWithoutLeadingZeros) {
  struct Case {
    std::int32_t n;
    std::string expected;
  };
  const Case cases[] = {
      {0, "0"},
      {1, "1"},
      {9, "9"},
      {10, "A"},
      {12, "C"},
      {15, "F"},
      {16, "10"},
      {255, "FF"},
      {-1, "FFFFFFFF"},
      {-16, "FFFFFFF0"},
      {std::numeric_limits<std::int32_t>::max(), "7FFFFFFF"},
      {std::numeric_limits<std::int32_t>::min(), "80000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(hexText(c.n).bytes(), c.expected);
  }
}

}  // namespace
}  // namespace volra

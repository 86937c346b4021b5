/*
 * Checks where columns land once rows are cut into lines, with and without double-byte characters
 * at the folds. The parameterised cases place some columns, announce and place the double-byte
 * ones, then compare the resulting positions. A separate test follows folds and line numbers
 * through a scroll and a forget.
 */
#include "terminal/row_lines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace volra {

void PrintTo(const RowLines::Place& p, std::ostream* os) { *os << "piece " << p.piece << " column " << p.column; }

namespace {

struct FoldCase {
  const char* name;
  int width;                                              // of each line; rows of 80 columns
  std::vector<int> placedFirst;                           // columns placed before the folds
  std::vector<int> doubleBytes;                           // the columns double-byte characters are drawn at, in order
  std::vector<std::pair<int, RowLines::Place>> expected;  // where columns are shown then
};
void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class Fold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Fold, DoubleByteOnTheFoldBeginsTheNextLine) {
  const FoldCase& c = GetParam();
  RowLines lines;
  lines.reset(3, 80, c.width);
  // Placing a column beyond a fold fixes that fold, which is how a case sets up a line that has
  // already begun.
  for (int column : c.placedFirst) (void)lines.place(2, column);
  for (int column : c.doubleBytes) {
    lines.foldBefore(2, column);
    (void)lines.place(2, column);
  }
  // These lookups can fix folds too, so the expected columns are listed from left to right.
  for (const auto& [column, place] : c.expected) EXPECT_EQ(lines.place(2, column), place) << "column " << column;
}

// Twenty-five double-byte characters after 30 columns, on lines of 39: the
// ones at 39 and 77 would straddle the fold.
std::vector<int> twentyFiveFrom31() {
  std::vector<int> columns;
  for (int c = 31; c <= 79; c += 2) columns.push_back(c);
  return columns;
}

// In the first case column 39 opens piece 1, which then holds columns 39 to 77, so 78 opens piece
// 2. In the fourth, placing column 40 has already fixed piece 1 at 40, and column 39 stays on the
// first line.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fold,
    ::testing::Values(FoldCase{"OnTheLastColumnMovesWhole",
                               39,
                               {},
                               {39},
                               {{38, {0, 38}}, {39, {1, 1}}, {41, {1, 3}}, {77, {1, 39}}, {78, {2, 1}}}},
                      FoldCase{
                          "EndingOnTheLastColumnStays", 39, {}, {38}, {{38, {0, 38}}, {39, {0, 39}}, {40, {1, 1}}}},
                      FoldCase{"EveryFoldOfARow",
                               39,
                               {},
                               twentyFiveFrom31(),
                               {{37, {0, 37}}, {39, {1, 1}}, {75, {1, 37}}, {77, {2, 1}}, {80, {2, 4}}}},
                      FoldCase{"ALineBegunAlreadyStaysWhereItIs", 39, {40}, {39}, {{39, {0, 39}}, {40, {1, 1}}}},
                      FoldCase{"OneColumnLinesNeverFold", 1, {}, {3}, {{3, {2, 1}}, {4, {3, 1}}}}),
    [](const ::testing::TestParamInfo<FoldCase>& testCase) { return std::string(testCase.param.name); });

TEST(RowLines, FoldsAndLinesGoWithTheirRowsAndAreForgotten) {
  RowLines lines;
  lines.reset(2, 80, 39);
  // Piece 1 of row 2 now begins at column 39, which leaves 38 columns for the first line.
  lines.foldBefore(2, 39);
  lines.line(2, 1) = 7;
  EXPECT_EQ(lines.firstLineWidth(2), 38);
  lines.scrollUp();
  EXPECT_EQ(lines.place(1, 39), (RowLines::Place{1, 1}));
  EXPECT_EQ(lines.line(1, 1), 7);
  // The row that came in at the bottom has no fold decided, so the full width is reported.
  EXPECT_EQ(lines.firstLineWidth(2), 39);
  EXPECT_EQ(lines.line(2, 1), RowLines::kNoLine);
  lines.forget();
  // With the fold forgotten, column 39 fits on the first line again.
  EXPECT_EQ(lines.place(1, 39), (RowLines::Place{0, 39}));
  EXPECT_EQ(lines.line(1, 1), RowLines::kNoLine);
}

}  // namespace
}  // namespace volra

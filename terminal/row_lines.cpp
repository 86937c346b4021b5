/*
 * Maps the columns of each row onto a stack of shorter lines and remembers where each piece
 * begins. Placing a column walks the pieces from the left and settles the folds it passes, while a
 * fold before a double-byte character settles the next one early. The answers therefore depend on
 * the order of calls, until the row is scrolled away or forgotten.
 */
#include "terminal/row_lines.h"

#include <algorithm>

namespace volra {

// Enough pieces for a row whose every line is a column short.
RowLines::Row RowLines::emptyRow() const {
  int pieces = 1;
  // A division rounded up: 80 columns at width 39 give (80 + 37) / 38 = 3 pieces.
  if (width_ < rowColumns_) pieces = width_ >= 2 ? (rowColumns_ + width_ - 2) / (width_ - 1) : rowColumns_;
  Row row{std::vector<long long>(static_cast<std::size_t>(pieces), kNoLine),
          std::vector<int>(static_cast<std::size_t>(pieces), kUndecided)};
  row.starts[0] = 1;
  return row;
}

void RowLines::reset(int rows, int rowColumns, int width) {
  rowColumns_ = std::max(1, rowColumns);
  width_ = std::max(1, width);
  rows_.assign(static_cast<std::size_t>(std::max(1, rows)), emptyRow());
}

void RowLines::forget() { std::fill(rows_.begin(), rows_.end(), emptyRow()); }

void RowLines::scrollUp() {
  std::rotate(rows_.begin(), rows_.begin() + 1, rows_.end());
  rows_.back() = emptyRow();
}

RowLines::Place RowLines::place(int row, int column) {
  std::vector<int>& starts = rows_[static_cast<std::size_t>(row - 1)].starts;
  std::size_t piece = 0;
  while (piece + 1 < starts.size()) {
    int& next = starts[piece + 1];
    if (next == kUndecided) {
      // The fold stays undecided here, so foldBefore can still shorten this piece.
      if (column < starts[piece] + width_) break;
      next = starts[piece] + width_;
    } else if (column < next) {
      break;
    }
    ++piece;
  }
  return {piece, column - starts[piece] + 1};
}

void RowLines::foldBefore(int row, int column) {
  const Place at = place(row, column);
  std::vector<int>& starts = rows_[static_cast<std::size_t>(row - 1)].starts;
  // With width 39, a character at column 39 makes piece 1 begin at 39.
  if (at.column == width_ && width_ >= 2 && at.piece + 1 < starts.size() && starts[at.piece + 1] == kUndecided) {
    starts[at.piece + 1] = column;
  }
}

long long& RowLines::line(int row, std::size_t piece) { return rows_[static_cast<std::size_t>(row - 1)].lines[piece]; }

int RowLines::firstLineWidth(int row) const {
  const std::vector<int>& starts = rows_[static_cast<std::size_t>(row - 1)].starts;
  return starts.size() > 1 && starts[1] != kUndecided ? starts[1] - 1 : width_;
}

}  // namespace volra

#pragma once
// The lines of a narrow terminal that the window's rows are shown on
// (terminal/screen_model.h).  Each row is cut into pieces, one terminal line
// each, `width` columns wide (the terminal's width less one), or one column
// fewer where a double-byte character would straddle the fold: that
// character begins the next piece whole.  Pure bookkeeping: the model draws.
//
// Lines are numbered in the order the model made them; a piece knows its
// line, or kNoLine, and the window column it begins at, fixed once anything
// of the row has been placed in it or past it.

#include <cstddef>
#include <vector>

namespace volra {

class RowLines {
 public:
  static constexpr long long kNoLine = -1;

  // Where a window column is shown: the row's piece, and the column on its
  // line (from 1).
  struct Place {
    std::size_t piece;
    int column;
    bool operator==(const Place&) const = default;
  };

  // `rows` rows of `rowColumns` columns on lines `width` columns wide (each
  // at least 1), no row on any line yet.
  void reset(int rows, int rowColumns, int width);
  // Every row on no line, every fold undecided.
  void forget();
  // The first row goes and an empty one comes at the bottom, as the window
  // scrolls.
  void scrollUp();

  // Where `column` of `row` (both from 1) is shown.  The pieces before it
  // that nothing had fixed are fixed at the full width.
  Place place(int row, int column);
  // Called before a double-byte character at `column` of `row` is drawn:
  // when it would take its line's last column and the spare one after it,
  // the next piece begins at it.  Not when that piece is fixed already (it
  // is on the screen; the character then takes the spare column) nor when a
  // line holds one column only.
  void foldBefore(int row, int column);
  // The line a piece of a row is on, for the model to read and set.
  long long& line(int row, std::size_t piece);
  // How many columns of `row` its first line holds, as far as known.
  [[nodiscard]] int firstLineWidth(int row) const;

 private:
  static constexpr int kUndecided = 0;
  struct Row {
    std::vector<long long> lines;
    std::vector<int> starts;  // the window column each piece begins at, or kUndecided
  };
  Row emptyRow() const;

  int rowColumns_ = 1;
  int width_ = 1;
  std::vector<Row> rows_;
};

}  // namespace volra

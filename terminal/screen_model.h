#pragma once
// The program's 80-column text window, kept in the program so that a real
// terminal of any size can be driven to show the same thing.
//
// The model follows the cursor through written Shift-JIS text and turns the
// text into terminal bytes: glyphs, and ANSI/VT sequences wherever the window
// wraps, scrolls or moves the cursor.  Every move is relative to where the
// terminal's cursor already is (CR LF, cursor up/down/left/right, absolute
// column), so the window is the terminal's left 80 columns even on a wider
// terminal.  Pure logic: the terminal form of each glyph comes from a
// GlyphEncoder.

#include <functional>
#include <string>
#include <string_view>

namespace volra {

// The terminal form of one character of the window.
struct TerminalGlyph {
  std::string bytes;
  // False when the terminal may show the glyph in another number of columns
  // than the window gives it (a character of ambiguous width); the model then
  // erases the cells first and puts the cursor back in its column after it.
  bool widthCertain = true;
};

// Gives the terminal form of one window character: one byte, or a lead byte
// and its second byte.  Bytes that have no glyph of their own (controls
// without an effect, lone lead bytes, unassigned codes) must come back as a
// replacement of the same width.
using GlyphEncoder = std::function<TerminalGlyph(std::string_view character)>;

class ScreenModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 24;

  // A window of `rows` rows (kRows, or fewer when the terminal has fewer),
  // with the cursor at row 1, column 1.
  ScreenModel(int rows, GlyphEncoder encoder);

  // Shows text at the cursor and returns the terminal bytes that do it.
  // A double-byte character takes two columns and moves to the next row when
  // it does not fit in column 80.  After column 80 the cursor wraps to column 1
  // of the next row, and a line end right after such a wrap adds no row.
  // Control bytes: 0x07 bell; 0x09 blanks to the next 8-column stop; 0x0A and
  // 0x0D line end; 0x0B home; 0x0C clear; 0x1C, 0x1D, 0x1E, 0x1F right, left,
  // up, down.  Left from column 1 goes to column 80 of the row above, right
  // from column 80 to column 1 of the row below; cursor moves stop at the
  // window's edges and never scroll.  Lines and wraps past the last row scroll.
  [[nodiscard]] std::string write(std::string_view text);
  // A line end: column 1 of the next row (scrolling at the bottom), or
  // nothing when the cursor has just wrapped there.
  [[nodiscard]] std::string lineEnd();
  // Blank window, cursor home.
  [[nodiscard]] std::string clear();

  int row() const { return row_; }
  int column() const { return column_; }
  // True when the cursor came to column 1 by wrapping after column 80 and no
  // line end or cursor move has followed yet.
  bool justWrapped() const { return justWrapped_; }

 private:
  void putGlyph(std::string_view character, int width, std::string& out);
  void nextRow(std::string& out);
  void tab(std::string& out);
  void moveLeft(std::string& out);
  void moveRight(std::string& out);

  int rows_;
  GlyphEncoder encoder_;
  int row_ = 1;
  int column_ = 1;
  bool justWrapped_ = false;
};

}  // namespace volra

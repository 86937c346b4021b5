#pragma once
// The program's 80-column text window, kept in the program so that a real
// terminal of any size can be driven to show the same thing.
//
// The model follows the cursor through written Shift-JIS text and turns the
// text into terminal bytes: glyphs, and ANSI/VT sequences wherever the window
// wraps, scrolls or moves the cursor.  Every move is relative to where the
// terminal's cursor already is (CR LF, cursor up/down/left/right, a column of
// the terminal's line), so the window is the terminal's left 80 columns even
// on a wider terminal.  Pure logic: the terminal form of each glyph comes
// from a GlyphEncoder.
//
// On a terminal narrower than 80 columns each row of the window is shown as
// one or more lines of the terminal, each `columns - 1` wide (a double-byte
// character that would straddle the fold begins the next line whole:
// terminal/row_lines.h), so that no character is lost and none overwrites
// another:
// - text, tabs and line ends flow down the terminal, each row of the window
//   on lines of its own, only as many as it needs;
// - a move within the cursor's row (the prompt's step back onto its "Y")
//   goes to that column's place on the terminal;
// - a move to another row (cursor up or down, home, left from column 1 or
//   right from column 80) goes to that row's line when the terminal still
//   shows it, and otherwise starts a fresh line below everything shown, so
//   that it never lands on a line of another row;
// - a clear clears the terminal.
// The cursor's row and column in the window are the same as on a wide
// terminal; only where they appear differs.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/row_lines.h"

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

// How text is shown: in the terminal's own colour (the program's colour 7)
// or in yellow (colour 6).
enum class Ink { normal, yellow };

// The part of a terminal the window is shown in: its width, and the number
// of rows the program may write to.
struct TerminalSize {
  int columns;
  int rows;
};

class ScreenModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 24;

  // A window of `rows` rows (kRows, or fewer when the terminal has fewer) on
  // a terminal at least kColumns wide, with the cursor at row 1, column 1.
  ScreenModel(int rows, GlyphEncoder encoder);
  // A window on a terminal of `size`: as many rows as size.rows, up to
  // kRows, and drawn for a narrow terminal when size.columns < kColumns.
  ScreenModel(TerminalSize size, GlyphEncoder encoder);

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
  // Text written from now on is shown in `ink`.
  [[nodiscard]] std::string setInk(Ink ink);

  // The terminal has a new size.  The window's rows follow it (the rows at
  // its top go when it shrinks below the cursor's row).  When the terminal
  // is wide enough before and after, nothing needs to be drawn; otherwise
  // the cursor's row is shown again (showRowAgain) unless what it shows, and
  // the cursor, lie within the first line of both layouts, where the
  // terminal keeps them.
  [[nodiscard]] std::string resize(TerminalSize size);
  // Shows the cursor's row again, in its colours, on a fresh line of the
  // terminal, with the cursor in its column and the ink in force: for when
  // the terminal may have been written to by others (the program was
  // stopped) or has moved the row's text (a resize).  The window then begins
  // at that row: it becomes row 1, and the rows above are forgotten, so that
  // no later move up reaches lines that are no longer the window's.
  [[nodiscard]] std::string showRowAgain();

  int row() const { return row_; }
  int column() const { return column_; }
  int rows() const { return rows_; }
  // True when the cursor came to column 1 by wrapping after column 80 and no
  // line end or cursor move has followed yet.
  bool justWrapped() const { return justWrapped_; }

 private:
  // What one cell of the window shows, kept so that a row can be shown again.
  struct Cell {
    std::string glyph;  // the terminal's bytes; empty for a cell never written
    int width = 1;      // 2 for a double-byte character, 0 for its right half
    bool widthCertain = true;
    Ink ink = Ink::normal;
  };
  using Row = std::array<Cell, kColumns>;

  bool narrow() const { return terminalColumns_ < kColumns; }
  void setTerminal(TerminalSize size);
  void restartAtCursorRow();
  void putGlyph(std::string_view character, int width, std::string& out);
  void keep(const TerminalGlyph& glyph, int width);
  void draw(const std::string& glyph, bool widthCertain, int width, std::string& out);
  void drawRow(std::string& out);
  void nextRow(std::string& out);
  void scrollUp();
  void tab(std::string& out);
  void moveLeft(std::string& out);
  void moveRight(std::string& out);
  // Narrow terminals: puts the terminal's cursor at the place of the
  // window's row and column, making the line for it where there is none.
  void reach(int row, int column, std::string& out);
  long long newLine(std::string& out);
  void goToLine(long long line, std::string& out);
  void goToColumn(int column, std::string& out);
  bool onScreen(long long line) const;

  int rows_;
  GlyphEncoder encoder_;
  int row_ = 1;
  int column_ = 1;
  bool justWrapped_ = false;
  Ink ink_ = Ink::normal;
  std::vector<Row> cells_;

  int terminalColumns_ = kColumns;
  int terminalRows_ = kRows;
  // Narrow terminals: the lines of each row of the window, numbered in the
  // order they were made.
  static constexpr int kUnknownColumn = -1;
  int pieceWidth_ = kColumns;
  RowLines lines_;
  long long cursorLine_ = 0;
  long long lastLine_ = 0;
  // The cursor's row on the terminal, from its top, as far as known: never
  // more than the real one.  Before the first clear it is taken to be row 1.
  int cursorTerminalRow_ = 1;
  // The terminal cursor's column, or kUnknownColumn; kept on narrow
  // terminals, and on wide ones while a row is shown again.
  int cursorTerminalColumn_ = 1;
};

}  // namespace volra

#include "terminal/screen_model.h"

#include <algorithm>
#include <utility>

#include "text/sjis_text.h"

namespace volra {
namespace {

// A second byte that makes a double-byte character with the lead byte before
// it.  A lead byte followed by anything else (a control, a blank) is shown on
// its own, so that the control still acts.
bool isSecondByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

std::string csi(long long n, char final) { return "\x1b[" + std::to_string(n) + final; }

std::string inkSequence(Ink ink) { return ink == Ink::yellow ? "\x1b[33m" : "\x1b[39m"; }

}  // namespace

ScreenModel::ScreenModel(int rows, GlyphEncoder encoder)
    : ScreenModel(TerminalSize{kColumns, rows}, std::move(encoder)) {}

ScreenModel::ScreenModel(TerminalSize size, GlyphEncoder encoder) : rows_(0), encoder_(std::move(encoder)) {
  setTerminal(size);
  lines_.line(1, 0) = cursorLine_;
}

std::string ScreenModel::write(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20) {
      // Not charBytesAt, on purpose: a lead byte before a control byte is drawn alone so that the control acts.
      if (isLeadByte(b) && i + 1 < text.size() && isSecondByte(static_cast<unsigned char>(text[i + 1]))) {
        putGlyph(text.substr(i, 2), 2, out);
        ++i;
      } else {
        putGlyph(text.substr(i, 1), 1, out);
      }
      continue;
    }
    switch (b) {
      case 0x07:  // the bell moves nothing, so a pending wrap stays pending
        out += '\x07';
        break;
      case 0x09:
        tab(out);
        break;
      case 0x0A:
      case 0x0D:
        out += lineEnd();
        break;
      case 0x0B:
        if (narrow()) {
          row_ = 1;
          column_ = 1;
          reach(row_, column_, out);
        } else {
          if (row_ > 1) out += csi(row_ - 1, 'A');
          out += '\r';
          row_ = 1;
          column_ = 1;
        }
        justWrapped_ = false;
        break;
      case 0x0C:
        out += clear();
        break;
      case 0x1C:
        moveRight(out);
        break;
      case 0x1D:
        moveLeft(out);
        break;
      case 0x1E:
        if (row_ > 1) {
          --row_;
          if (narrow()) {
            reach(row_, column_, out);
          } else {
            out += "\x1b[A";
          }
        }
        justWrapped_ = false;
        break;
      case 0x1F:
        if (row_ < rows_) {
          ++row_;
          if (narrow()) {
            reach(row_, column_, out);
          } else {
            // IND, not cursor down: a window begun low on the terminal (a row
            // shown again at its bottom) has its lower rows made by scrolling.
            out +=
                "\x1b"
                "D";
          }
        }
        justWrapped_ = false;
        break;
      default:  // a control byte without an effect is a glyph like any other
        putGlyph(text.substr(i, 1), 1, out);
        break;
    }
  }
  return out;
}

std::string ScreenModel::lineEnd() {
  std::string out;
  if (justWrapped_) {
    justWrapped_ = false;
  } else {
    nextRow(out);
  }
  return out;
}

std::string ScreenModel::clear() {
  row_ = 1;
  column_ = 1;
  justWrapped_ = false;
  std::fill(cells_.begin(), cells_.end(), Row{});
  lines_.forget();
  lastLine_ = cursorLine_ = lastLine_ + 1;
  lines_.line(1, 0) = cursorLine_;
  cursorTerminalRow_ = 1;
  cursorTerminalColumn_ = 1;
  return "\x1b[H\x1b[2J";
}

std::string ScreenModel::setInk(Ink ink) {
  ink_ = ink;
  return inkSequence(ink);
}

std::string ScreenModel::resize(TerminalSize size) {
  const bool wasNarrow = narrow();
  const int oldFirstLine = lines_.firstLineWidth(row_);
  setTerminal(size);
  if (!wasNarrow && !narrow()) return "";
  const Row& row = cells_[static_cast<std::size_t>(row_ - 1)];
  int shown = 0;
  for (int c = 0; c < kColumns; ++c) {
    if (!row[static_cast<std::size_t>(c)].glyph.empty() || row[static_cast<std::size_t>(c)].width == 0) shown = c + 1;
  }
  // A double-byte character on the new fold would begin the second line.
  const bool folds = narrow() && pieceWidth_ >= 2 && row[static_cast<std::size_t>(pieceWidth_ - 1)].width == 2;
  const int firstLine = std::min(oldFirstLine, folds ? pieceWidth_ - 1 : pieceWidth_);
  if (shown <= firstLine && column_ <= firstLine) {
    restartAtCursorRow();
    cursorTerminalColumn_ = column_;
    return "";
  }
  return showRowAgain();
}

std::string ScreenModel::showRowAgain() {
  std::string out = "\r\n";
  restartAtCursorRow();
  cursorTerminalColumn_ = 1;
  drawRow(out);
  if (narrow()) {
    reach(row_, column_, out);
  } else if (cursorTerminalColumn_ != column_) {
    out += column_ == 1 ? std::string("\r") : csi(column_, 'G');
  }
  return out;
}

void ScreenModel::setTerminal(TerminalSize size) {
  terminalColumns_ = size.columns > 0 ? size.columns : kColumns;
  terminalRows_ = std::max(1, size.rows);
  pieceWidth_ = narrow() ? std::max(1, terminalColumns_ - 1) : kColumns;
  const int newRows = std::clamp(size.rows, 1, kRows);
  if (row_ > newRows) {  // the rows at the top go, as the terminal lets them scroll off
    const auto gone = static_cast<std::ptrdiff_t>(row_ - newRows);
    cells_.erase(cells_.begin(), cells_.begin() + gone);
    row_ = newRows;
  }
  rows_ = newRows;
  cells_.resize(static_cast<std::size_t>(rows_));
  lines_.reset(rows_, kColumns, pieceWidth_);
}

// The cursor's row becomes row 1 on the terminal line the cursor is on, a
// line of its own; every other row and line is forgotten.
void ScreenModel::restartAtCursorRow() {
  Row kept = std::move(cells_[static_cast<std::size_t>(row_ - 1)]);
  std::fill(cells_.begin(), cells_.end(), Row{});
  cells_[0] = std::move(kept);
  row_ = 1;
  lines_.forget();
  lastLine_ = cursorLine_ = lastLine_ + 1;
  lines_.line(1, 0) = cursorLine_;
  cursorTerminalRow_ = 1;
}

void ScreenModel::putGlyph(std::string_view character, int width, std::string& out) {
  if (column_ + width - 1 > kColumns) nextRow(out);  // a double-byte character never straddles two rows
  justWrapped_ = false;
  const TerminalGlyph glyph = encoder_(character);
  keep(glyph, width);
  draw(glyph.bytes, glyph.widthCertain, width, out);
  column_ += width;
  if (column_ > kColumns) {
    nextRow(out);
    justWrapped_ = true;
  }
}

void ScreenModel::keep(const TerminalGlyph& glyph, int width) {
  Row& row = cells_[static_cast<std::size_t>(row_ - 1)];
  const auto at = static_cast<std::size_t>(column_ - 1);
  const std::size_t last = at + static_cast<std::size_t>(width) - 1;
  // A double-byte character written over in part is gone as a whole.
  if (row[at].width == 0 && at > 0) row[at - 1] = Cell{};
  if (row[last].width == 2 && last + 1 < row.size()) row[last + 1] = Cell{};
  row[at] = Cell{glyph.bytes, width, glyph.widthCertain, ink_};
  if (width == 2) row[at + 1] = Cell{"", 0, true, ink_};
}

// Draws a glyph at the cursor, which stays where it is: column_ is moved
// on by the caller.
void ScreenModel::draw(const std::string& glyph, bool widthCertain, int width, std::string& out) {
  if (!narrow()) {
    if (!widthCertain) out += csi(width, 'X');
    out += glyph;
    cursorTerminalColumn_ = column_ + width;
    if (!widthCertain) {
      if (column_ + width <= kColumns) {
        out += csi(column_ + width, 'G');
      } else {
        cursorTerminalColumn_ = kUnknownColumn;
      }
    }
    return;
  }
  if (width == 2) lines_.foldBefore(row_, column_);
  reach(row_, column_, out);
  if (!widthCertain) out += csi(width, 'X');
  out += glyph;
  const int after = cursorTerminalColumn_ + width;
  if (widthCertain) {
    cursorTerminalColumn_ = after;
  } else if (after <= terminalColumns_) {
    out += csi(after, 'G');
    cursorTerminalColumn_ = after;
  } else {
    cursorTerminalColumn_ = kUnknownColumn;
  }
}

// The cursor's row from column 1, each cell in its ink, with the cursor
// left after the last cell written and the terminal in the ink in force.
void ScreenModel::drawRow(std::string& out) {
  const int column = column_;
  const Row& row = cells_[static_cast<std::size_t>(row_ - 1)];
  int shown = 0;
  for (int c = 0; c < kColumns; ++c) {
    if (!row[static_cast<std::size_t>(c)].glyph.empty() || row[static_cast<std::size_t>(c)].width == 0) shown = c + 1;
  }
  bool inkSent = false;
  Ink sent = Ink::normal;
  for (column_ = 1; column_ <= shown;) {
    const Cell& cell = row[static_cast<std::size_t>(column_ - 1)];
    if (cell.width == 0) {  // the right half of a double-byte character drawn already
      ++column_;
      continue;
    }
    if (!cell.glyph.empty() && (!inkSent || cell.ink != sent)) {  // a blank looks the same in any ink
      out += inkSequence(cell.ink);
      inkSent = true;
      sent = cell.ink;
    }
    draw(cell.glyph.empty() ? std::string(" ") : cell.glyph, cell.widthCertain, cell.width, out);
    column_ += cell.width;
  }
  if (!inkSent || sent != ink_) out += inkSequence(ink_);
  column_ = column;
}

void ScreenModel::nextRow(std::string& out) {
  if (row_ < rows_) {
    ++row_;
  } else {
    scrollUp();
  }
  column_ = 1;
  justWrapped_ = false;
  if (narrow()) {
    reach(row_, column_, out);
  } else {
    out += "\r\n";  // at the terminal's bottom this scrolls it, as the window scrolls
  }
}

void ScreenModel::scrollUp() {
  std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
  cells_.back() = Row{};
  lines_.scrollUp();
}

void ScreenModel::tab(std::string& out) {
  do {
    putGlyph(" ", 1, out);
  } while ((column_ - 1) % 8 != 0);
}

void ScreenModel::moveLeft(std::string& out) {
  justWrapped_ = false;
  if (column_ > 1) {
    --column_;
    if (!narrow()) out += "\x1b[D";
  } else if (row_ > 1) {
    --row_;
    column_ = kColumns;
    if (!narrow()) out += "\x1b[A" + csi(kColumns, 'G');
  } else {
    return;
  }
  if (narrow()) reach(row_, column_, out);
}

void ScreenModel::moveRight(std::string& out) {
  justWrapped_ = false;
  if (column_ < kColumns) {
    ++column_;
    if (!narrow()) out += "\x1b[C";
  } else if (row_ < rows_) {
    ++row_;
    column_ = 1;
    if (!narrow()) out += "\r\n";  // scrolls the terminal, not the window, when the row is its last
  } else {
    return;
  }
  if (narrow()) reach(row_, column_, out);
}

void ScreenModel::reach(int row, int column, std::string& out) {
  const auto [piece, terminalColumn] = lines_.place(row, column);
  long long& line = lines_.line(row, piece);
  if (line == RowLines::kNoLine || !onScreen(line)) {
    line = newLine(out);
  } else {
    goToLine(line, out);
  }
  goToColumn(terminalColumn, out);
}

// A line below every line made so far, with the cursor at its start.
long long ScreenModel::newLine(std::string& out) {
  goToLine(lastLine_, out);
  out += "\r\n";
  cursorLine_ = ++lastLine_;
  if (cursorTerminalRow_ < terminalRows_) ++cursorTerminalRow_;
  cursorTerminalColumn_ = 1;
  return lastLine_;
}

void ScreenModel::goToLine(long long line, std::string& out) {
  if (line == cursorLine_) return;
  if (line < cursorLine_) {
    out += csi(cursorLine_ - line, 'A');
  } else {
    out += csi(line - cursorLine_, 'B');
  }
  cursorTerminalRow_ += static_cast<int>(line - cursorLine_);
  cursorLine_ = line;
  // Past the last column the terminal's cursor waits in that column to wrap;
  // a move up or down leaves it there.
  if (cursorTerminalColumn_ > terminalColumns_) cursorTerminalColumn_ = terminalColumns_;
}

void ScreenModel::goToColumn(int column, std::string& out) {
  if (cursorTerminalColumn_ == column) return;
  out += column == 1 ? std::string("\r") : csi(column, 'G');
  cursorTerminalColumn_ = column;
}

// Lines made after the cursor's are always on the screen; lines before it
// only as far as the rows known to be above the cursor go.
bool ScreenModel::onScreen(long long line) const {
  return line <= lastLine_ && cursorLine_ - line < cursorTerminalRow_;
}

}  // namespace volra

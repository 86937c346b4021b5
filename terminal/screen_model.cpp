#include "terminal/screen_model.h"

#include <utility>

#include "text/sjis_text.h"

namespace volra {
namespace {

// A second byte that makes a double-byte character with the lead byte before
// it.  A lead byte followed by anything else (a control, a blank) is shown on
// its own, so that the control still acts.
bool isSecondByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

std::string csi(int n, char final) { return "\x1b[" + std::to_string(n) + final; }

}  // namespace

ScreenModel::ScreenModel(int rows, GlyphEncoder encoder) : rows_(rows < 1 ? 1 : rows), encoder_(std::move(encoder)) {}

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
        if (row_ > 1) out += csi(row_ - 1, 'A');
        out += '\r';
        row_ = 1;
        column_ = 1;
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
          out += "\x1b[A";
        }
        justWrapped_ = false;
        break;
      case 0x1F:
        if (row_ < rows_) {
          ++row_;
          out += "\x1b[B";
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
  return "\x1b[H\x1b[2J";
}

void ScreenModel::putGlyph(std::string_view character, int width, std::string& out) {
  if (column_ + width - 1 > kColumns) nextRow(out);  // a double-byte character never straddles two rows
  justWrapped_ = false;
  const TerminalGlyph glyph = encoder_(character);
  if (!glyph.widthCertain) out += csi(width, 'X');
  out += glyph.bytes;
  column_ += width;
  if (column_ > kColumns) {
    nextRow(out);
    justWrapped_ = true;
  } else if (!glyph.widthCertain) {
    out += csi(column_, 'G');
  }
}

void ScreenModel::nextRow(std::string& out) {
  out += "\r\n";  // at the terminal's bottom this scrolls it, as the window scrolls
  if (row_ < rows_) ++row_;
  column_ = 1;
  justWrapped_ = false;
}

void ScreenModel::tab(std::string& out) {
  do {
    putGlyph(" ", 1, out);
  } while ((column_ - 1) % 8 != 0);
}

void ScreenModel::moveLeft(std::string& out) {
  if (column_ > 1) {
    --column_;
    out += "\x1b[D";
  } else if (row_ > 1) {
    --row_;
    column_ = kColumns;
    out += "\x1b[A" + csi(kColumns, 'G');
  }
  justWrapped_ = false;
}

void ScreenModel::moveRight(std::string& out) {
  if (column_ < kColumns) {
    ++column_;
    out += "\x1b[C";
  } else if (row_ < rows_) {
    ++row_;
    column_ = 1;
    out += "\r\x1b[B";
  }
  justWrapped_ = false;
}

}  // namespace volra

// Fuzz target: the window model, on terminals of any size, with the bytes it
// sends played on a simple terminal.
//
// Layout: bytes 0 and 1 are the terminal's columns and rows (what the model
// is given: 0 columns is a size that cannot be told), byte 2 says (bit 0)
// whether the terminal shows a glyph of uncertain width one column wide
// instead of two.  Then operations, each a byte and its arguments:
// 0-2 write (a text of the length the next byte gives), 3 line end, 4 clear,
// 5 ink, 6 resize (columns, rows), 7 show the cursor's row again.
//
// The glyph encoder gives each character it is asked for a token of its own
// (SO, a number, SI), so that the terminal bytes can be traced back to it; a
// two-byte character from the Greek and box-drawing rows is of uncertain
// width.  Checked after every operation:
// - the cursor is inside the window, and the window has the rows the
//   terminal gives it (1 to 24);
// - every character the encoder is asked for is one byte or a lead byte and
//   a second byte, and they are the text written, in order, less the control
//   bytes that act, with blanks for the tabs (1 to 8 each);
// - what write, line end and clear send holds each new glyph exactly once,
//   in order, and a row shown again only glyphs drawn before, each at most
//   once;
// - nothing else than glyphs, blanks, CR, LF, IND, BEL and CSI sequences is
//   sent;
// - on the terminal no glyph is drawn past its right edge (no wrap is left
//   to the terminal) or past the window's 80 columns, and no cursor move
//   asks to go above the top or below the bottom;
// - on a terminal at least 80 columns wide the terminal's cursor is in the
//   model's column; on a narrow one that shows every glyph as wide as the
//   model has it, in that column's place on its line (or just after the last
//   glyph drawn, at the end of the line before, when the cursor has just
//   gone on to a new piece of the row);
// - the terminal form of each character, in each charset, is "?" for each
//   of its columns or one glyph: the character itself on a Shift-JIS
//   terminal, printable ASCII as it is, and otherwise one character of the
//   terminal's charset that converts back to a character of the same size;
// - a line end right after a wrap sends nothing and moves nothing; a resize
//   between two sizes at least 80 columns wide sends nothing.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/linux/linux_charset.h"
#include "terminal/screen_model.h"
#include "terminal/terminal_glyph.h"
#include "text/sjis_text.h"

namespace volra::fuzzing {
namespace {

bool isSecondByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

bool actsAsControl(unsigned char b) {
  return b == 0x07 || b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0C || b == 0x0D || (b >= 0x1C && b <= 0x1F);
}

// Checks the terminal form that each charset gives the character: one glyph
// that stands for it, or "?" for each of its columns.
void checkTerminalGlyphs(std::string_view c) {
  const Cp932Converter& cp932 = linux_host::iconvCp932();
  for (const TerminalCharset charset : {TerminalCharset::utf8, TerminalCharset::eucJp, TerminalCharset::shiftJis}) {
    const TerminalGlyph glyph = terminalGlyph(c, charset, cp932);
    FUZZ_CHECK(!glyph.bytes.empty());
    if (glyph.bytes == std::string(c.size(), '?')) {
      FUZZ_CHECK(glyph.widthCertain);
      continue;
    }
    if (c.size() == 1) FUZZ_CHECK(glyph.widthCertain);
    const auto first = static_cast<unsigned char>(c[0]);
    if (c.size() == 1 && first >= 0x20 && first <= 0x7E) FUZZ_CHECK(glyph.bytes == c);
    if (charset == TerminalCharset::shiftJis) {
      FUZZ_CHECK(glyph.bytes == c);
      continue;
    }
    // A glyph in the terminal's charset that is one character with a Shift-JIS form.
    const std::optional<std::string> back =
        charset == TerminalCharset::utf8 ? cp932.fromUtf8(glyph.bytes) : cp932.fromEucJp(glyph.bytes);
    FUZZ_CHECK(back && back->size() == c.size());
    if (charset == TerminalCharset::utf8) {
      const auto starts = std::count_if(glyph.bytes.begin(), glyph.bytes.end(),
                                        [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; });
      FUZZ_CHECK(starts == 1);
    }
  }
}

struct Glyph {
  std::string character;
  bool widthCertain;
};

// A terminal as far as the model drives it: the cursor and its moves.
class Terminal {
 public:
  Terminal(TerminalSize size, bool narrowUncertain, const std::vector<Glyph>& glyphs)
      : narrowUncertain_(narrowUncertain), glyphs_(glyphs) {
    setSize(size);
  }
  void setSize(TerminalSize size) {
    columns_ = size.columns > 0 ? size.columns : ScreenModel::kColumns;
    rows_ = std::max(1, size.rows);
    row_ = std::min(row_, rows_);
    column_ = std::min(column_, columns_);
  }
  int column() const { return column_; }
  int columns() const { return columns_; }

  // Plays the bytes; returns the glyphs drawn, in order.
  std::vector<long long> play(std::string_view bytes) {
    std::vector<long long> drawn;
    for (std::size_t i = 0; i < bytes.size();) {
      const char b = bytes[i];
      if (b == '\r') {
        column_ = 1;
        ++i;
      } else if (b == '\n') {
        if (row_ < rows_) ++row_;
        column_ = std::min(column_, columns_);
        ++i;
      } else if (b == '\x07') {
        ++i;
      } else if (b == ' ') {
        draw(1);
        ++i;
      } else if (b == '\x0e') {
        const std::size_t end = bytes.find('\x0f', i);
        FUZZ_CHECK(end != std::string_view::npos);
        const long long n = std::stoll(std::string(bytes.substr(i + 1, end - i - 1)));
        FUZZ_CHECK(n >= 0 && static_cast<std::size_t>(n) < glyphs_.size());
        const Glyph& g = glyphs_[static_cast<std::size_t>(n)];
        const int width = static_cast<int>(g.character.size());
        draw(!g.widthCertain && narrowUncertain_ ? 1 : width, width);
        drawn.push_back(n);
        i = end + 1;
      } else if (b == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == 'D') {  // IND
        if (row_ < rows_) ++row_;
        column_ = std::min(column_, columns_);
        i += 2;
      } else {
        FUZZ_CHECK(b == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[');
        std::size_t j = i + 2;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
        FUZZ_CHECK(j < bytes.size());
        const std::string params(bytes.substr(i + 2, j - i - 2));
        csi(params, bytes[j]);
        i = j + 1;
      }
    }
    return drawn;
  }

 private:
  void draw(int shownWidth, int width = 1) {
    // The model never leaves a wrap to the terminal, nor draws past its window.
    if (columns_ >= 2) FUZZ_CHECK(column_ + shownWidth - 1 <= columns_);
    if (columns_ >= ScreenModel::kColumns) FUZZ_CHECK(column_ + width - 1 <= ScreenModel::kColumns);
    column_ = std::min(column_ + shownWidth, columns_ + 1);  // columns_ + 1: waiting to wrap
  }
  void csi(const std::string& params, char final) {
    const int n = params.empty() ? 1 : std::stoi(params.substr(0, 6));
    switch (final) {
      case 'A':
        FUZZ_CHECK(n >= 1 && n < row_);
        row_ -= n;
        column_ = std::min(column_, columns_);
        break;
      case 'B':
        FUZZ_CHECK(n >= 1 && row_ + n <= rows_);
        row_ += n;
        column_ = std::min(column_, columns_);
        break;
      case 'C':
        FUZZ_CHECK(n >= 1 && column_ + n <= columns_);
        column_ += n;
        break;
      case 'D':
        FUZZ_CHECK(n >= 1 && column_ - n >= 1 && column_ <= columns_);
        column_ -= n;
        break;
      case 'G':
        FUZZ_CHECK(n >= 1 && n <= columns_);
        column_ = n;
        break;
      case 'X':
        FUZZ_CHECK(n == 1 || n == 2);
        break;
      case 'H':
        FUZZ_CHECK(params.empty());
        row_ = column_ = 1;
        break;
      case 'J':
        FUZZ_CHECK(params == "2");
        break;
      case 'm':
        FUZZ_CHECK(params == "33" || params == "39");
        break;
      default:
        FUZZ_CHECK(false);
    }
  }

  bool narrowUncertain_;
  const std::vector<Glyph>& glyphs_;
  int columns_ = ScreenModel::kColumns;
  int rows_ = 1;
  int row_ = 1;
  int column_ = 1;
};

std::string withoutBlanks(const std::string& s) {
  std::string t;
  for (const char c : s) {
    if (c != ' ') t += c;
  }
  return t;
}

class Run {
 public:
  Run(TerminalSize size, bool narrowUncertain)
      : size_(size),
        model_(size, [this](std::string_view c) { return encode(c); }),
        terminal_(size, narrowUncertain, glyphs_),
        narrowUncertain_(narrowUncertain) {
    checkCursor();
  }

  void write(const std::string& text) {
    const std::size_t before = glyphs_.size();
    const std::string out = model_.write(text);
    // The characters asked for are the text less the controls that act.
    std::string asked;
    for (std::size_t i = before; i < glyphs_.size(); ++i) asked += glyphs_[i].character;
    std::string expected;
    std::size_t tabs = 0;
    for (const char c : text) {
      if (c == '\t') ++tabs;
      if (!actsAsControl(static_cast<unsigned char>(c))) expected += c;
    }
    FUZZ_CHECK(withoutBlanks(asked) == withoutBlanks(expected));
    const auto blanks = [](const std::string& s) {
      return static_cast<std::size_t>(std::count(s.begin(), s.end(), ' '));
    };
    FUZZ_CHECK(blanks(asked) >= blanks(expected) + tabs && blanks(asked) <= blanks(expected) + 8 * tabs);
    playNew(out, before);
  }
  void lineEnd() {
    const bool wrapped = model_.justWrapped();
    const int row = model_.row();
    const int column = model_.column();
    const std::string out = model_.lineEnd();
    if (wrapped) {
      FUZZ_CHECK(out.empty());
      FUZZ_CHECK(model_.row() == row && model_.column() == column);
    } else {
      FUZZ_CHECK(model_.column() == 1);
      FUZZ_CHECK(model_.row() == std::min(row + 1, model_.rows()));
    }
    playNew(out, glyphs_.size());
  }
  void clear() {
    const std::string out = model_.clear();
    FUZZ_CHECK(model_.row() == 1 && model_.column() == 1);
    playNew(out, glyphs_.size());
  }
  void setInk(Ink ink) { playNew(model_.setInk(ink), glyphs_.size()); }
  void resize(TerminalSize size) {
    const bool wideBefore = terminal_.columns() >= ScreenModel::kColumns;
    terminal_.setSize(size);
    size_ = size;
    const std::string out = model_.resize(size);
    if (wideBefore && terminal_.columns() >= ScreenModel::kColumns) FUZZ_CHECK(out.empty());
    playAgain(out);
  }
  void showRowAgain() { playAgain(model_.showRowAgain()); }

 private:
  TerminalGlyph encode(std::string_view c) {
    FUZZ_CHECK(c.size() == 1 || c.size() == 2);
    const auto first = static_cast<unsigned char>(c[0]);
    if (c.size() == 2) {
      FUZZ_CHECK(isLeadByte(first) && isSecondByte(static_cast<unsigned char>(c[1])));
    } else {
      FUZZ_CHECK(!actsAsControl(first));
    }
    checkTerminalGlyphs(c);
    const bool certain = c.size() == 1 || (first != 0x83 && first != 0x84);
    glyphs_.push_back({std::string(c), certain});
    std::string token = "\x0e";  // appended, not joined by +: GCC 12 warns falsely of overlap there
    token.append(std::to_string(glyphs_.size() - 1)).append("\x0f");
    return {token, certain};
  }

  // Output that draws the glyphs from `first` on, each once, in order.
  void playNew(const std::string& out, std::size_t first) {
    const std::vector<long long> drawn = terminal_.play(out);
    FUZZ_CHECK(drawn.size() == glyphs_.size() - first);
    for (std::size_t i = 0; i < drawn.size(); ++i) FUZZ_CHECK(drawn[i] == static_cast<long long>(first + i));
    checkCursor();
  }
  // Output that draws a row again: glyphs drawn before, each once, in order.
  void playAgain(const std::string& out) {
    std::vector<long long> drawn = terminal_.play(out);
    std::sort(drawn.begin(), drawn.end());
    FUZZ_CHECK(std::adjacent_find(drawn.begin(), drawn.end()) == drawn.end());
    checkCursor();
  }

  void checkCursor() {
    FUZZ_CHECK(model_.rows() == std::clamp(size_.rows, 1, ScreenModel::kRows));
    FUZZ_CHECK(model_.row() >= 1 && model_.row() <= model_.rows());
    FUZZ_CHECK(model_.column() >= 1 && model_.column() <= ScreenModel::kColumns);
    const int columns = terminal_.columns();
    if (columns >= ScreenModel::kColumns) {
      FUZZ_CHECK(terminal_.column() == model_.column());
    } else if (columns >= 2 && !narrowUncertain_) {
      const int piece = columns - 1;
      const int place = (model_.column() - 1) % piece + 1;
      // Just gone on to the next piece of the row: still after the last glyph
      // drawn, which may have taken the spare column.
      const bool pieceBegun = place == 1 && model_.column() > 1;
      const bool afterSpare = place == 2 && model_.column() > 2;
      // A double-width character folded to the next line shortens the
      // lines before by one column each: the place moves on by at most as
      // many columns as the row has folds.
      const int shift = ((terminal_.column() - place) % piece + piece) % piece;
      const bool afterFolds = terminal_.column() >= 1 && terminal_.column() <= piece + 1 &&
                              shift < (ScreenModel::kColumns + piece - 1) / std::max(1, piece - 1);
      FUZZ_CHECK(terminal_.column() == place ||
                 (pieceBegun && (terminal_.column() == piece + 1 || terminal_.column() == piece + 2)) ||
                 (afterSpare && terminal_.column() == piece + 2) || afterFolds);
    }
  }

  TerminalSize size_;
  std::vector<Glyph> glyphs_;
  ScreenModel model_;
  Terminal terminal_;
  bool narrowUncertain_;
};

TerminalSize sizeFrom(ByteReader& in) {
  const int columns = in.byte();
  const int rows = in.byte();
  return {columns, rows};
}

}  // namespace
}  // namespace volra::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace volra;
  using namespace volra::fuzzing;
  ByteReader in(data, size);
  const TerminalSize start = sizeFrom(in);
  const bool narrowUncertain = (in.byte() & 1) != 0;
  Run run(start, narrowUncertain);
  while (!in.empty()) {
    switch (in.byte() % 8) {
      case 0:
      case 1:
      case 2:
        run.write(in.shortText());
        break;
      case 3:
        run.lineEnd();
        break;
      case 4:
        run.clear();
        break;
      case 5:
        run.setInk(in.byte() & 1 ? Ink::yellow : Ink::normal);
        break;
      case 6:
        run.resize(sizeFrom(in));
        break;
      default:
        run.showRowAgain();
        break;
    }
  }
  return 0;
}

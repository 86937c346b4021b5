#include "console/console_output.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "terminal/screen_model.h"
#include "terminal/terminal_glyph.h"
#include "text/byte_scan.h"
#include "text/run_stop.h"
#include "text/sjis_text.h"

namespace volra {
namespace {

constexpr std::size_t kFlushAt = 8192;

constexpr char kWholeScreen[] =
    "\x1b"
    "7\x1b[r\x1b"
    "8";                                             // no scrolling region, the cursor where it is
constexpr char kDefaultLook[] = "\x1b[0m\x1b[?25h";  // default colour, cursor visible
constexpr char kCursorShown[] = "\x1b[?25h";

// Bytes gathered for the host terminal.  Once a write has failed
// (OutputFailure), nothing more is gathered or written, and every push
// throws the same failure again.
class Gathered {
 public:
  explicit Gathered(HostTerminal& terminal) : terminal_(terminal) {}

  void add(std::string_view bytes) {
    if (!failed_) bytes_ += bytes;
  }
  void add(char byte) {
    if (!failed_) bytes_ += byte;
  }
  bool full() const { return bytes_.size() >= kFlushAt; }

  void push() {
    if (failed_) throw *failed_;
    if (bytes_.empty()) return;
    try {
      terminal_.write(bytes_);
    } catch (const OutputFailure& failure) {
      failed_ = failure;
      bytes_.clear();
      throw;
    }
    bytes_.clear();
  }

 private:
  HostTerminal& terminal_;
  std::string bytes_;
  std::optional<OutputFailure> failed_;
};

// The last flush, as an output goes: a failure then has no run left to end
// (the host keeps its reason), so it is not thrown.
void flushAtTheEnd(ConsoleOutput& output) {
  try {
    output.flush();
  } catch (const OutputFailure&) {
  }
}

class ScreenOutput final : public ConsoleOutput {
 public:
  explicit ScreenOutput(HostTerminal& terminal)
      : terminal_(terminal),
        out_(terminal),
        traits_(terminal.screenTraits()),
        size_(terminal.size()),
        screen_(windowPart(size_), [&terminal, charset = terminal.charset()](
                                       std::string_view c) { return terminalGlyph(c, charset, terminal.cp932()); }),
        seen_(terminal.events()) {
    // The run starts in colour 7, whatever an earlier program left.
    if (traits_.colours && traits_.colourSequences) out_.add("\x1b[0m");
    keepLastRowOut();
    updateRestore();
  }
  ~ScreenOutput() override { flushAtTheEnd(*this); }

  void clear() override {
    catchUp();
    out_.add(screen_.clear());
    flush();
  }
  void setColour(Colour c) override {
    if (!traits_.colours) return;
    catchUp();
    const Ink ink = c == Colour::yellow ? Ink::yellow : Ink::normal;
    if (traits_.colourSequences) {
      out_.add(screen_.setInk(ink));
    } else {
      flush();
      terminal_.setInk(ink);
    }
  }
  // Shown as it is written: at every line end at the latest.
  void write(std::string_view text) override {
    catchUp();
    out_.add(screen_.write(text));
    if (out_.full() || text.find_first_of("\r\n") != std::string_view::npos) flush();
  }
  void lineEnd() override {
    catchUp();
    out_.add(screen_.lineEnd());
    flush();
  }
  void bell() override { out_.add('\x07'); }
  void atKeyPoll() override { flush(); }
  void flush() override {
    catchUp();
    out_.push();
    midLine_ = screen_.column() != 1;
    updateRestore();
  }

 private:
  // The part of the terminal the window is shown in: every row, or every row
  // but the last where it is kept out, at most ScreenModel::kRows of them.  A
  // size that cannot be told is taken as the window's own.
  TerminalSize windowPart(TerminalSize terminal) const {
    const int columns = terminal.columns > 0 ? terminal.columns : ScreenModel::kColumns;
    if (terminal.rows <= 0) return {columns, ScreenModel::kRows};
    return {columns, traits_.lastRowKeptOut && terminal.rows > 1 ? terminal.rows - 1 : terminal.rows};
  }

  // Acts on a resize or a continue that has come since the last look.
  void catchUp() {
    const TerminalEvents now = terminal_.events();
    if (now == seen_) return;
    const bool resumed = now.continues != seen_.continues;
    seen_ = now;
    size_ = terminal_.size();
    keepLastRowOut();
    std::string shown = screen_.resize(windowPart(size_));
    if (resumed && shown.empty()) shown = screen_.showRowAgain();
    out_.add(shown);
  }

  // Keeps the terminal's last row out of the window: a scrolling region of
  // the rows above it, with the cursor moved into it first (a line fed at
  // the very bottom scrolls the whole screen, and the cursor steps back up).
  void keepLastRowOut() {
    if (!traits_.lastRowKeptOut) return;
    if (regionSet_) out_.add(kWholeScreen);
    regionSet_ = size_.rows > 1;
    std::string region;
    if (regionSet_) {
      region =
          "\x1b"
          "D\x1b[A\x1b"
          "7\x1b[1;" +
          std::to_string(size_.rows - 1) +
          "r\x1b"
          "8";
    }
    out_.add(region);
    terminal_.setResume(region);  // the region comes back first after a stop, before any text gathered
    updateRestore();
  }

  // Tells the host what puts the screen back now, when that has changed.
  void updateRestore() {
    std::string look = regionSet_ ? kWholeScreen : "";
    if (traits_.colourSequences) look += traits_.colours ? kDefaultLook : kCursorShown;
    if (restoreGiven_ && midLine_ == restoreMidLine_ && look == restoreLook_) return;
    terminal_.setRestore(midLine_, look);
    restoreGiven_ = true;
    restoreMidLine_ = midLine_;
    restoreLook_ = std::move(look);
  }

  HostTerminal& terminal_;
  Gathered out_;
  ScreenTraits traits_;
  TerminalSize size_;
  ScreenModel screen_;
  TerminalEvents seen_;
  bool regionSet_ = false;
  bool midLine_ = false;
  // What the host was last told.
  bool restoreGiven_ = false;
  bool restoreMidLine_ = false;
  std::string restoreLook_;
};

class RedirectedOutput final : public ConsoleOutput {
 public:
  explicit RedirectedOutput(HostTerminal& terminal) : out_(terminal) {}
  ~RedirectedOutput() override { flushAtTheEnd(*this); }

  void clear() override {}
  void setColour(Colour) override {}
  void write(std::string_view text) override {
    // Each CR and each LF becomes CR LF; the runs between go as they are.
    std::size_t from = 0;
    for (;;) {
      const std::size_t end = byte_scan::findFirstOf<'\r', '\n'>(text, from);
      out_.add(text.substr(from, end - from));
      if (end == text.size()) break;
      out_.add("\r\n");
      from = end + 1;
    }
    if (out_.full()) flush();
  }
  void lineEnd() override { out_.add("\r\n"); }
  void bell() override { out_.add('\x07'); }
  void atKeyPoll() override {}
  void flush() override { out_.push(); }

 private:
  Gathered out_;
};

// A terminal that takes no cursor moves: lines one after another, as
// redirected output writes them, in the terminal's charset.
class PlainScreenOutput final : public ConsoleOutput {
 public:
  explicit PlainScreenOutput(HostTerminal& terminal)
      : terminal_(terminal), out_(terminal), charset_(terminal.charset()) {
    updateRestore();
  }
  ~PlainScreenOutput() override { flushAtTheEnd(*this); }

  void clear() override {}
  void setColour(Colour) override {}
  void write(std::string_view text) override {
    bool lineEnded = false;
    for (std::size_t at = 0; at < text.size();) {
      const unsigned char byte = static_cast<unsigned char>(text[at]);
      const std::size_t size = charBytesAt(text, at);
      if (byte == '\r' || byte == '\n') {
        out_.add("\r\n");
        midLine_ = false;
        lineEnded = true;
      } else if (byte == '\t' || byte == '\x07') {
        out_.add(static_cast<char>(byte));
        midLine_ = midLine_ || byte == '\t';
      } else if (byte >= 0x20 && byte < 0x7f) {
        out_.add(static_cast<char>(byte));
        midLine_ = true;
      } else if (byte >= 0x80) {
        out_.add(terminalGlyph(text.substr(at, size), charset_, terminal_.cp932()).bytes);
        midLine_ = true;
      }  // the other controls move the cursor or clear: none here
      at += size;
    }
    if (lineEnded || out_.full()) flush();
  }
  void lineEnd() override {
    out_.add("\r\n");
    midLine_ = false;
    flush();
  }
  void bell() override { out_.add('\x07'); }
  void atKeyPoll() override { flush(); }
  void flush() override {
    out_.push();
    updateRestore();
  }

 private:
  // Tells the host whether the cursor has been left away from column 1.
  void updateRestore() {
    if (restoreGiven_ && restoreMidLine_ == midLine_) return;
    terminal_.setRestore(midLine_, "");
    restoreGiven_ = true;
    restoreMidLine_ = midLine_;
  }

  HostTerminal& terminal_;
  Gathered out_;
  TerminalCharset charset_;
  bool midLine_ = false;
  bool restoreGiven_ = false;
  bool restoreMidLine_ = false;
};

}  // namespace

std::unique_ptr<ConsoleOutput> screenOutput(HostTerminal& terminal) { return std::make_unique<ScreenOutput>(terminal); }

std::unique_ptr<ConsoleOutput> plainScreenOutput(HostTerminal& terminal) {
  return std::make_unique<PlainScreenOutput>(terminal);
}

std::unique_ptr<ConsoleOutput> redirectedOutput(HostTerminal& terminal) {
  return std::make_unique<RedirectedOutput>(terminal);
}

}  // namespace volra

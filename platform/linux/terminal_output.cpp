#include "platform/linux/terminal_output.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/linux/linux_charset.h"
#include "platform/linux/linux_fd.h"
#include "platform/linux/terminal_guard.h"
#include "terminal/screen_model.h"
#include "terminal/terminal_glyph.h"
#include "text/byte_scan.h"

namespace volra::linux_host {
namespace {

constexpr std::size_t kFlushAt = 8192;

// Bytes gathered for one descriptor.
class Gathered {
 public:
  // A screen is written with the stops held off (TerminalGuard::ScreenWrite).
  Gathered(int fd, bool screen) : fd_(fd), screen_(screen) {}

  void add(std::string_view bytes) { bytes_ += bytes; }
  void add(char byte) { bytes_ += byte; }
  bool full() const { return bytes_.size() >= kFlushAt; }

  // Writes everything gathered, waiting while a non-blocking descriptor is
  // full; what cannot be written is dropped.
  void push() {
    if (bytes_.empty()) return;
    std::optional<TerminalGuard::ScreenWrite> held;
    if (screen_) held.emplace();
    std::size_t done = 0;
    while (done < bytes_.size()) {
      const ssize_t n = retryOnInterrupt([&] { return ::write(fd_, bytes_.data() + done, bytes_.size() - done); });
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, -1);
      } else {
        break;  // nowhere to write to: what remains is lost
      }
    }
    bytes_.clear();
  }

 private:
  int fd_;
  bool screen_;
  std::string bytes_;
};

constexpr char kWholeScreen[] =
    "\x1b"
    "7\x1b[r\x1b"
    "8";  // no scrolling region, the cursor where it is

// The terminal's size; 0 for what cannot be told.
TerminalSize terminalSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return {0, 0};
  return {size.ws_col, size.ws_row};
}

// The part of the terminal the window is shown in: every row but the last,
// at most ScreenModel::kRows of them.  A size that cannot be told is taken
// as the window's own.
TerminalSize windowPart(TerminalSize terminal) {
  return {terminal.columns > 0 ? terminal.columns : ScreenModel::kColumns, terminal.rows > 1    ? terminal.rows - 1
                                                                           : terminal.rows == 1 ? 1
                                                                                                : ScreenModel::kRows};
}

class TerminalOutput final : public ConsoleOutput {
 public:
  TerminalOutput(int fd, TerminalCharset charset, TerminalGuard& guard)
      : fd_(fd),
        out_(fd, true),
        guard_(guard),
        terminal_(terminalSize(fd)),
        screen_(windowPart(terminal_),
                [charset](std::string_view c) { return terminalGlyph(c, charset, iconvCp932()); }),
        seenResizes_(guard.resized()),
        seenResumes_(guard.resumed()) {
    out_.add("\x1b[0m");  // the run starts in colour 7, whatever an earlier program left
    keepLastRowOut();
  }
  ~TerminalOutput() override { flush(); }

  void clear() override {
    catchUp();
    out_.add(screen_.clear());
    flush();
  }
  void setColour(Colour c) override {
    catchUp();
    out_.add(screen_.setInk(c == Colour::yellow ? Ink::yellow : Ink::normal));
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
    guard_.setMidLine(screen_.column() != 1);
  }

 private:
  // Acts on a resize or a continue that has come since the last look.  A
  // continue while the shell still has the terminal waits for the next one.
  void catchUp() {
    const bool resumed = guard_.resumed() != seenResumes_ && guard_.inForeground();
    if (!resumed && guard_.resized() == seenResizes_) return;
    seenResizes_ = guard_.resized();
    terminal_ = terminalSize(fd_);
    keepLastRowOut();
    std::string shown = screen_.resize(windowPart(terminal_));
    if (resumed) {
      seenResumes_ = guard_.resumed();
      if (shown.empty()) shown = screen_.showRowAgain();
    }
    out_.add(shown);
  }

  // Keeps the terminal's last row out of the window: a scrolling region of
  // the rows above it, with the cursor moved into it first (a line fed at
  // the very bottom scrolls the whole screen, and the cursor steps back up).
  void keepLastRowOut() {
    if (regionSet_) out_.add(kWholeScreen);
    regionSet_ = terminal_.rows > 1;
    if (regionSet_) {
      out_.add(
          "\x1b"
          "D\x1b[A\x1b"
          "7\x1b[1;" +
          std::to_string(terminal_.rows - 1) +
          "r\x1b"
          "8");
    }
    guard_.setRegion(regionSet_);
  }

  int fd_;
  Gathered out_;
  TerminalGuard& guard_;
  TerminalSize terminal_;
  ScreenModel screen_;
  unsigned seenResizes_;
  unsigned seenResumes_;
  bool regionSet_ = false;
};

class RedirectedOutput final : public ConsoleOutput {
 public:
  explicit RedirectedOutput(int fd) : out_(fd, false) {}
  ~RedirectedOutput() override { flush(); }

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

}  // namespace

std::unique_ptr<ConsoleOutput> terminalOutput(int fd, TerminalCharset charset, TerminalGuard& guard) {
  return std::make_unique<TerminalOutput>(fd, charset, guard);
}

std::unique_ptr<ConsoleOutput> redirectedOutput(int fd) { return std::make_unique<RedirectedOutput>(fd); }

}  // namespace volra::linux_host

#include "platform/linux/terminal_output.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "platform/linux/linux_charset.h"
#include "platform/linux/linux_fd.h"
#include "platform/linux/terminal_guard.h"
#include "terminal/screen_model.h"
#include "terminal/terminal_glyph.h"

namespace volra::linux_host {
namespace {

constexpr std::size_t kFlushAt = 8192;

// Bytes gathered for one descriptor.
class Gathered {
 public:
  explicit Gathered(int fd) : fd_(fd) {}

  void add(std::string_view bytes) { bytes_ += bytes; }
  void add(char byte) { bytes_ += byte; }
  bool full() const { return bytes_.size() >= kFlushAt; }

  // Writes everything gathered, waiting while a non-blocking descriptor is
  // full; what cannot be written is dropped.
  void push() {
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
  std::string bytes_;
};

// The terminal's height, when it has fewer rows than the window.
int windowRows(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_row < ScreenModel::kRows) {
    return size.ws_row;
  }
  return ScreenModel::kRows;
}

class TerminalOutput final : public ConsoleOutput {
 public:
  TerminalOutput(int fd, TerminalCharset charset, TerminalGuard& guard)
      : out_(fd),
        guard_(guard),
        screen_(windowRows(fd),
                [charset](std::string_view c) { return terminalGlyph(c, charset, iconvCp932()); }) {}
  ~TerminalOutput() override { flush(); }

  void clear() override { out_.add(screen_.clear()); }
  void setColour(Colour c) override { out_.add(c == Colour::yellow ? "\x1b[33m" : "\x1b[39m"); }
  void write(std::string_view text) override {
    out_.add(screen_.write(text));
    if (out_.full()) flush();
  }
  void lineEnd() override { out_.add(screen_.lineEnd()); }
  void bell() override { out_.add('\x07'); }
  void atKeyPoll() override { flush(); }
  void flush() override {
    out_.push();
    guard_.setMidLine(screen_.column() != 1);
  }

 private:
  Gathered out_;
  TerminalGuard& guard_;
  ScreenModel screen_;
};

class RedirectedOutput final : public ConsoleOutput {
 public:
  explicit RedirectedOutput(int fd) : out_(fd) {}
  ~RedirectedOutput() override { flush(); }

  void clear() override {}
  void setColour(Colour) override {}
  void write(std::string_view text) override {
    for (char c : text) {
      if (c == '\r' || c == '\n') {
        out_.add("\r\n");
      } else {
        out_.add(c);
      }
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

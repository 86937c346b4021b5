#include "platform/linux/terminal_console.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/linux/linux_charset.h"
#include "platform/linux/terminal_guard.h"
#include "terminal/key_decoder.h"
#include "terminal/screen_model.h"
#include "terminal/terminal_glyph.h"
#include "text/run_stop.h"

namespace volra {
namespace {

constexpr char kInputEnded[] = "Input past end of file";
constexpr std::size_t kFlushAt = 8192;

long long nowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Typed bytes from a terminal in raw mode.
class TerminalKeyBytes : public KeyBytes {
 public:
  explicit TerminalKeyBytes(int fd) : fd_(fd) {}

  int nextByte(int timeoutMs) override {
    if (next_ < filled_) return static_cast<unsigned char>(buffer_[next_++]);
    const long long deadline = nowMs() + timeoutMs;
    for (;;) {
      const int wait = timeoutMs == kForever ? -1 : static_cast<int>(std::max(0LL, deadline - nowMs()));
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, wait);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return kNoByte;
      if (ready < 0) return kEndOfInput;
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return kEndOfInput;  // the terminal has hung up
      filled_ = static_cast<std::size_t>(n);
      next_ = 1;
      return static_cast<unsigned char>(buffer_[0]);
    }
  }

 private:
  int fd_;
  char buffer_[64];
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
};

}  // namespace

class TerminalConsole::Impl {
 public:
  Impl(int inputFd, int outputFd)
      : in_(inputFd),
        out_(outputFd),
        keysFromTerminal_(::isatty(inputFd) == 1),
        screenIsTerminal_(::isatty(outputFd) == 1),
        charset_(linux_host::localeCharset()),
        keyBytes_(inputFd),
        decoder_(keyBytes_, charset_, linux_host::iconvCp932()),
        guard_(keysFromTerminal_ ? inputFd : -1, screenIsTerminal_ ? outputFd : -1) {
    if (screenIsTerminal_) {
      screen_.emplace(windowRows(), [charset = charset_](std::string_view c) {
        return terminalGlyph(c, charset, linux_host::iconvCp932());
      });
    }
  }

  // The terminal is put back after this, when guard_ goes.
  ~Impl() {
    flush();
    giveBackInput();
  }

  void clearScreen() {
    if (screen_) buffer_ += screen_->clear();
  }

  void setColour(Colour c) {
    if (screen_) buffer_ += c == Colour::yellow ? "\x1b[33m" : "\x1b[39m";
  }

  void writeText(const SjisText& s) {
    if (screen_) {
      buffer_ += screen_->write(s.view());
    } else {
      for (char c : s.bytes()) {
        if (c == '\r' || c == '\n') {
          buffer_ += "\r\n";
        } else {
          buffer_ += c;
        }
      }
    }
    if (buffer_.size() >= kFlushAt) flush();
  }

  void lineEnd() { buffer_ += screen_ ? screen_->lineEnd() : "\r\n"; }

  void beep() { buffer_ += '\x07'; }

  SjisText readKey() {
    flush();
    if (!keysFromTerminal_) return nextInputByte(RunFailure{kInputEnded});
    for (;;) {
      const KeyDecoder::Result r = decoder_.next(KeyWait::yes);
      if (r.kind == KeyDecoder::Result::Kind::key) return r.key;
      if (r.kind == KeyDecoder::Result::Kind::end) throw RunFailure{kInputEnded};
    }
  }

  SjisText pollKey() {
    if (!keysFromTerminal_) {
      if (screen_) flush();  // a screen shows the run as it goes
      return nextInputByte(RunEnd{});
    }
    flush();
    const KeyDecoder::Result r = decoder_.next(KeyWait::no);
    if (r.kind == KeyDecoder::Result::Kind::end) throw RunEnd{};
    return r.key;
  }

  bool interactive() const { return keysFromTerminal_ && screenIsTerminal_; }

  void flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(out_, buffer_.data() + done, buffer_.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p{out_, POLLOUT, 0};
        ::poll(&p, 1, -1);
      } else {
        break;  // nowhere to write to: what remains is lost
      }
    }
    buffer_.clear();
    if (screen_) guard_.setMidLine(screen_->column() != 1);
  }

 private:
  int windowRows() const {
    winsize size{};
    if (::ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_row < ScreenModel::kRows) {
      return size.ws_row;
    }
    return ScreenModel::kRows;
  }

  // The next byte of redirected input as a key; at its end, throws atEnd.
  // The input is read in blocks, and what has been written is flushed before
  // each read, which may wait: a run fed by a pipe that is never empty makes
  // neither a read nor a write for every poll.  (What a file holds beyond the
  // last key is given back at the end, see giveBackInput.)
  template <typename End>
  SjisText nextInputByte(End atEnd) {
    if (inputNext_ < inputFilled_) return SjisText(std::string(1, input_[inputNext_++]));
    flush();
    for (;;) {
      const ssize_t n = ::read(in_, input_, sizeof input_);
      if (n > 0) {
        inputFilled_ = static_cast<std::size_t>(n);
        inputNext_ = 1;
        return SjisText(std::string(1, input_[0]));
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd p{in_, POLLIN, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      throw atEnd;
    }
  }

  // Moves a file's read position back to the byte after the last key taken,
  // so that whatever reads the input next goes on from there.  (A pipe's
  // bytes read ahead cannot be given back.)
  void giveBackInput() {
    if (inputNext_ < inputFilled_) (void)::lseek(in_, -static_cast<off_t>(inputFilled_ - inputNext_), SEEK_CUR);
    inputNext_ = inputFilled_ = 0;
  }

  int in_;
  int out_;
  bool keysFromTerminal_;
  bool screenIsTerminal_;
  TerminalCharset charset_;
  std::optional<ScreenModel> screen_;  // only when the output is a terminal
  std::string buffer_;
  TerminalKeyBytes keyBytes_;
  KeyDecoder decoder_;
  // Redirected input read ahead, and how much of it has been taken.
  char input_[4096];
  std::size_t inputFilled_ = 0;
  std::size_t inputNext_ = 0;
  linux_host::TerminalGuard guard_;
};

TerminalConsole::TerminalConsole() : TerminalConsole(STDIN_FILENO, STDOUT_FILENO) {}
TerminalConsole::TerminalConsole(int inputFd, int outputFd) : impl_(std::make_unique<Impl>(inputFd, outputFd)) {}
TerminalConsole::~TerminalConsole() = default;

void TerminalConsole::clearScreen() { impl_->clearScreen(); }
void TerminalConsole::setColour(Colour c) { impl_->setColour(c); }
void TerminalConsole::writeText(const SjisText& s) { impl_->writeText(s); }
void TerminalConsole::writeLine(const SjisText& s) {
  impl_->writeText(s);
  impl_->lineEnd();
}
void TerminalConsole::beep() { impl_->beep(); }
SjisText TerminalConsole::readKey() { return impl_->readKey(); }
SjisText TerminalConsole::pollKey() { return impl_->pollKey(); }
bool TerminalConsole::interactive() const { return impl_->interactive(); }
void TerminalConsole::flush() { impl_->flush(); }

}  // namespace volra

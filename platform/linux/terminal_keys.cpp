#include "platform/linux/terminal_keys.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/linux/linux_charset.h"
#include "platform/linux/linux_fd.h"

namespace volra::linux_host {
namespace {

long long nowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Typed bytes from a terminal in raw mode.
class TypedBytes : public KeyBytes {
 public:
  explicit TypedBytes(int fd) : fd_(fd) {}

  int nextByte(int timeoutMs) override {
    if (next_ < filled_) return static_cast<unsigned char>(buffer_[next_++]);
    const long long deadline = nowMs() + timeoutMs;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = retryOnInterrupt([&] {
        const int wait = timeoutMs == kForever ? -1 : static_cast<int>(std::max(0LL, deadline - nowMs()));
        return ::poll(&p, 1, wait);
      });
      if (ready == 0) return kNoByte;
      if (ready < 0) return kEndOfInput;
      const ssize_t n = retryOnInterrupt([&] { return ::read(fd_, buffer_, sizeof buffer_); });
      if (n < 0 && errno == EAGAIN) continue;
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

class TerminalKeys final : public ConsoleKeys {
 public:
  TerminalKeys(int fd, TerminalCharset charset, BeforeReading beforeReading)
      : bytes_(fd), decoder_(bytes_, charset, iconvCp932()), beforeReading_(std::move(beforeReading)) {}

  std::optional<SjisText> next(KeyWait wait) override {
    beforeReading_();
    for (;;) {
      KeyDecoder::Result r = decoder_.next(wait);
      switch (r.kind) {
        case KeyDecoder::Result::Kind::key:
          return std::move(r.key);
        case KeyDecoder::Result::Kind::end:
          return std::nullopt;
        case KeyDecoder::Result::Kind::none:
          if (wait == KeyWait::no) return SjisText{};
          break;
      }
    }
  }

 private:
  TypedBytes bytes_;
  KeyDecoder decoder_;
  BeforeReading beforeReading_;
};

class RedirectedKeys final : public ConsoleKeys {
 public:
  RedirectedKeys(int fd, BeforeReading beforeReading) : fd_(fd), beforeReading_(std::move(beforeReading)) {}
  ~RedirectedKeys() override { giveBack(); }

  std::optional<SjisText> next(KeyWait) override {
    if (next_ < filled_) return key(buffer_[next_++]);
    beforeReading_();
    for (;;) {
      const ssize_t n = retryOnInterrupt([&] { return ::read(fd_, buffer_, sizeof buffer_); });
      if (n > 0) {
        filled_ = static_cast<std::size_t>(n);
        next_ = 1;
        return key(buffer_[0]);
      }
      if (n < 0 && errno == EAGAIN) {  // a non-blocking pipe, empty for now
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return std::nullopt;
    }
  }

 private:
  static SjisText key(char byte) { return SjisText(std::string(1, byte)); }

  void giveBack() {
    if (next_ < filled_) (void)::lseek(fd_, -static_cast<off_t>(filled_ - next_), SEEK_CUR);
    next_ = filled_ = 0;
  }

  int fd_;
  BeforeReading beforeReading_;
  // The input read ahead, and how much of it has been taken.
  char buffer_[4096];
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<ConsoleKeys> terminalKeys(int fd, TerminalCharset charset, BeforeReading beforeReading) {
  return std::make_unique<TerminalKeys>(fd, charset, std::move(beforeReading));
}

std::unique_ptr<ConsoleKeys> redirectedKeys(int fd, BeforeReading beforeReading) {
  return std::make_unique<RedirectedKeys>(fd, std::move(beforeReading));
}

}  // namespace volra::linux_host

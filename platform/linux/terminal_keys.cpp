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
#include "platform/linux/stop_signals.h"

namespace volra::linux_host {
namespace {

long long nowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits until fd is readable or the time is up (timeoutMs < 0: no limit).
// A wake on the way (stop_signals.h) ends the wait by RunStopped for a stop
// signal and is otherwise passed to `woken` before the wait goes on.
// Returns false when the time is up.
bool waitForInput(int fd, int timeoutMs, const BeforeReading& woken) {
  const long long deadline = nowMs() + timeoutMs;
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
    const int wait = timeoutMs < 0 ? -1 : static_cast<int>(std::max(0LL, deadline - nowMs()));
    const int ready = ::poll(p, 2, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return true;  // let the read report it
    if (p[1].revents & POLLIN) {
      drainWake();
      stopIfPending();
      woken();
      continue;
    }
    return ready > 0;
  }
}

// Typed bytes from a terminal in raw mode.
class TypedBytes : public KeyBytes {
 public:
  TypedBytes(int fd, const BeforeReading& woken) : fd_(fd), woken_(woken) {}

  int nextByte(int timeoutMs) override {
    if (next_ < filled_) return static_cast<unsigned char>(buffer_[next_++]);
    for (;;) {
      if (!waitForInput(fd_, timeoutMs == kForever ? -1 : timeoutMs, woken_)) return kNoByte;
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      // Interrupted (by a continue, say) or taken by another reader: wait again.
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {  // the terminal has hung up; the SIGHUP that comes with it comes first
        stopIfPending();
        return kEndOfInput;
      }
      filled_ = static_cast<std::size_t>(n);
      next_ = 1;
      return static_cast<unsigned char>(buffer_[0]);
    }
  }

 private:
  int fd_;
  const BeforeReading& woken_;
  char buffer_[64];
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
};

class TerminalKeys final : public ConsoleKeys {
 public:
  TerminalKeys(int fd, TerminalCharset charset, BeforeReading beforeReading)
      : beforeReading_(std::move(beforeReading)), bytes_(fd, beforeReading_), decoder_(bytes_, charset, iconvCp932()) {}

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
  BeforeReading beforeReading_;
  TypedBytes bytes_;
  KeyDecoder decoder_;
};

class RedirectedKeys final : public ConsoleKeys {
 public:
  RedirectedKeys(int fd, BeforeReading beforeReading) : fd_(fd), beforeReading_(std::move(beforeReading)) {}
  ~RedirectedKeys() override { giveBack(); }

  std::optional<SjisText> next(KeyWait) override {
    if (next_ < filled_) return key(buffer_[next_++]);
    beforeReading_();
    for (;;) {
      (void)waitForInput(fd_, -1, beforeReading_);
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n > 0) {
        filled_ = static_cast<std::size_t>(n);
        next_ = 1;
        return key(buffer_[0]);
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;  // a non-blocking pipe, empty for now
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

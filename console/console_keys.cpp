/*
 * Turns blocks of bytes read from the host terminal into single keys, by one of two routes. Typed
 * input goes through a small buffer to the key decoder, which asks for bytes with a time limit;
 * redirected input skips the decoder and hands out its buffer a byte at a time. On both routes a
 * read that brings neither bytes nor the end leads to a check for a stop request, and the callback
 * runs before the next read. Both keep a reference to the terminal, which must outlive the keys.
 */
#include "console/console_keys.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

namespace volra {
namespace {

using Clock = std::chrono::steady_clock;

// Typed bytes from a terminal, for the key decoder, read in small blocks.  A
// wait that ends early is a safe point for a stop request; otherwise the
// output follows the news (woken) and the wait goes on for the time left.
class TypedBytes : public KeyBytes {
 public:
  TypedBytes(HostTerminal& terminal, const BeforeReading& woken) : terminal_(terminal), woken_(woken) {}

  int nextByte(int timeoutMs) override {
    // The cast keeps bytes from 0x80 up non-negative where char is signed: 0x82 is returned as
    // 130.
    if (next_ < filled_) return static_cast<unsigned char>(buffer_[next_++]);
    // Fixed once, so that wakes do not lengthen the wait: with 50 ms asked and a wake after 20,
    // the next read gets 30.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    for (;;) {
      const long n =
          terminal_.read(buffer_, sizeof buffer_, timeoutMs == kForever ? HostTerminal::kForever : msLeft(deadline));
      if (n > 0) {
        filled_ = static_cast<std::size_t>(n);
        next_ = 1;
        return static_cast<unsigned char>(buffer_[0]);
      }
      if (n == HostTerminal::kEnd) return kEndOfInput;
      terminal_.stopIfRequested();
      if (timeoutMs != kForever && Clock::now() >= deadline) return kNoByte;
      woken_();
    }
  }

 private:
  static int msLeft(Clock::time_point deadline) {
    // Rounded up, so that 0.4 ms left gives a read of 1 ms, not a run of zero-length reads until
    // the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(0, left));
  }

  HostTerminal& terminal_;
  const BeforeReading& woken_;
  char buffer_[64];
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
};

class TerminalKeys final : public ConsoleKeys {
 public:
  TerminalKeys(HostTerminal& terminal, BeforeReading beforeReading)
      : beforeReading_(std::move(beforeReading)),
        bytes_(terminal, beforeReading_),
        decoder_(bytes_, terminal.charset(), terminal.cp932()) {}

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
  // Must stay ahead of bytes_, which keeps a reference to it, as decoder_ is in turn built on
  // bytes_.
  BeforeReading beforeReading_;
  TypedBytes bytes_;
  KeyDecoder decoder_;
};

class RedirectedKeys final : public ConsoleKeys {
 public:
  RedirectedKeys(HostTerminal& terminal, BeforeReading beforeReading)
      : terminal_(terminal), beforeReading_(std::move(beforeReading)) {}
  ~RedirectedKeys() override {
    // With 8 bytes read and 2 taken, next_ is 2 and 6 go back.
    if (next_ < filled_) terminal_.giveBack(filled_ - next_);
  }

  std::optional<SjisText> next(KeyWait) override {
    if (next_ < filled_) return key(buffer_[next_++]);
    beforeReading_();
    for (;;) {
      const long n = terminal_.read(buffer_, sizeof buffer_, HostTerminal::kForever);
      if (n > 0) {
        filled_ = static_cast<std::size_t>(n);
        next_ = 1;
        return key(buffer_[0]);
      }
      if (n == HostTerminal::kEnd) return std::nullopt;
      terminal_.stopIfRequested();
      beforeReading_();
    }
  }

 private:
  static SjisText key(char byte) { return SjisText(std::string(1, byte)); }

  HostTerminal& terminal_;
  BeforeReading beforeReading_;
  // The input read ahead, and how much of it has been taken.
  char buffer_[4096];
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<ConsoleKeys> terminalKeys(HostTerminal& terminal, BeforeReading beforeReading) {
  return std::make_unique<TerminalKeys>(terminal, std::move(beforeReading));
}

std::unique_ptr<ConsoleKeys> redirectedKeys(HostTerminal& terminal, BeforeReading beforeReading) {
  return std::make_unique<RedirectedKeys>(terminal, std::move(beforeReading));
}

}  // namespace volra

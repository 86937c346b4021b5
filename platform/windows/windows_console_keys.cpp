#include "platform/windows/windows_console_keys.h"

#include <deque>
#include <string>
#include <utility>

#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_stop.h"

namespace volra::windows_host {
namespace {

SjisText oneByte(char b) { return SjisText(std::string(1, b)); }

// The key of a record that carries no character: the cursor keys, and ESC,
// which some consoles (wine's) report by its virtual key alone.
std::optional<SjisText> keyWithoutCharacter(WORD virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE:
      return oneByte('\x1B');
    case VK_UP:
      return oneByte('\x1E');
    case VK_DOWN:
      return oneByte('\x1F');
    case VK_RIGHT:
      return oneByte('\x1C');
    case VK_LEFT:
      return oneByte('\x1D');
    default:
      return std::nullopt;
  }
}

class ConsoleInputKeys final : public ConsoleKeys {
 public:
  ConsoleInputKeys(HANDLE keyboard, BeforeReading beforeReading)
      : keyboard_(keyboard), beforeReading_(std::move(beforeReading)) {}

  std::optional<SjisText> next(KeyWait wait) override {
    beforeReading_();
    for (;;) {
      if (stopRequested()) return std::nullopt;
      if (!pending_.empty()) {
        SjisText key = std::move(pending_.front());
        pending_.pop_front();
        return key;
      }
      DWORD waiting = 0;
      if (!::GetNumberOfConsoleInputEvents(keyboard_, &waiting)) return std::nullopt;
      if (waiting == 0) {
        if (wait == KeyWait::no) return SjisText{};
        const HANDLE events[] = {keyboard_, stopEvent()};
        const DWORD count = events[1] != nullptr ? 2 : 1;
        if (::WaitForMultipleObjects(count, events, FALSE, INFINITE) == WAIT_FAILED) return std::nullopt;
        continue;
      }
      INPUT_RECORD records[64];
      DWORD read = 0;
      if (!::ReadConsoleInputW(keyboard_, records, waiting < 64 ? waiting : 64, &read)) return std::nullopt;
      for (DWORD i = 0; i < read; ++i) {
        for (SjisText& key : keysOf(records[i])) pending_.push_back(std::move(key));
      }
    }
  }

 private:
  HANDLE keyboard_;
  BeforeReading beforeReading_;
  std::deque<SjisText> pending_;  // keys of records already read
};

class RedirectedKeys final : public ConsoleKeys {
 public:
  RedirectedKeys(HANDLE file, BeforeReading beforeReading)
      : file_(file), pipe_(::GetFileType(file) == FILE_TYPE_PIPE), beforeReading_(std::move(beforeReading)) {}
  ~RedirectedKeys() override { giveBack(); }

  std::optional<SjisText> next(KeyWait) override {
    if (next_ < filled_) return oneByte(buffer_[next_++]);
    beforeReading_();
    for (;;) {
      if (stopRequested()) return std::nullopt;
      DWORD n = 0;
      // A read cancelled by a stop request fails; the stop is then seen above.
      if (!::ReadFile(file_, buffer_, sizeof buffer_, &n, nullptr)) {
        if (::GetLastError() == ERROR_OPERATION_ABORTED) continue;
        return std::nullopt;  // the writer has gone (ERROR_BROKEN_PIPE), or the input cannot be read
      }
      if (n > 0) {
        filled_ = n;
        next_ = 1;
        return oneByte(buffer_[0]);
      }
      // A pipe's writer may write nothing; a file has ended.
      if (!pipe_) return std::nullopt;
    }
  }

 private:
  void giveBack() {
    if (next_ < filled_ && ::GetFileType(file_) == FILE_TYPE_DISK) {
      LARGE_INTEGER back;
      back.QuadPart = -static_cast<LONGLONG>(filled_ - next_);
      (void)::SetFilePointerEx(file_, back, nullptr, FILE_CURRENT);
    }
    next_ = filled_ = 0;
  }

  HANDLE file_;
  bool pipe_;
  BeforeReading beforeReading_;
  // The input read ahead, and how much of it has been taken.
  char buffer_[4096];
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
};

}  // namespace

std::vector<SjisText> keysOf(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT) return {};
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  const wchar_t typed = key.uChar.UnicodeChar;
  // Alt and a code on the number pad give their character when Alt is let go.
  const bool altCode = !key.bKeyDown && key.wVirtualKeyCode == VK_MENU && typed != L'\0';
  if (!key.bKeyDown && !altCode) return {};
  std::optional<SjisText> one;
  if (typed == L'\0') {
    one = keyWithoutCharacter(key.wVirtualKeyCode);
  } else if (const std::optional<std::string> sjis = wideToCp932(std::wstring_view(&typed, 1))) {
    one = SjisText(*sjis);
  }
  if (!one) return {};  // a key without a character (Shift, F1), or one Shift-JIS lacks
  const WORD repeats = key.wRepeatCount == 0 || altCode ? 1 : key.wRepeatCount;
  return std::vector<SjisText>(repeats, *one);
}

std::unique_ptr<ConsoleKeys> consoleKeys(HANDLE keyboard, BeforeReading beforeReading) {
  return std::make_unique<ConsoleInputKeys>(keyboard, std::move(beforeReading));
}

std::unique_ptr<ConsoleKeys> redirectedKeys(HANDLE file, BeforeReading beforeReading) {
  return std::make_unique<RedirectedKeys>(file, std::move(beforeReading));
}

}  // namespace volra::windows_host

#include "platform/windows/windows_terminal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_console_guard.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_stop.h"
#include "text/run_stop.h"

namespace volra::windows_host {
namespace {

constexpr WORD kForeground = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY;

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && ::GetConsoleMode(h, &mode);
}

// The bytes of a key that carries no character: the cursor keys, and ESC,
// which some consoles (wine's) report by its virtual key alone.
std::string keyWithoutCharacter(WORD virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE:
      return "\x1b";
    case VK_UP:
      return "\x1b[A";
    case VK_DOWN:
      return "\x1b[B";
    case VK_RIGHT:
      return "\x1b[C";
    case VK_LEFT:
      return "\x1b[D";
    default:
      return "";
  }
}

// The UTF-16 form of the window model's bytes, which are UTF-8 glyphs and
// ASCII sequences; anything else would show as U+FFFD.
std::wstring wideOf(std::string_view utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

}  // namespace

std::string withRowRestarts(std::string_view bytes) {
  static constexpr std::string_view kClear = "\x1b[H\x1b[2J";
  std::string out;
  out.reserve(bytes.size() + 1);
  for (std::size_t from = 0;;) {
    const std::size_t at = bytes.find(kClear, from);
    if (at == std::string_view::npos) {
      out += bytes.substr(from);
      return out;
    }
    out += bytes.substr(from, at + kClear.size() - from);
    out += '\r';
    from = at + kClear.size();
  }
}

WindowsTerminal::WindowsTerminal()
    : WindowsTerminal(::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE)) {}

WindowsTerminal::WindowsTerminal(HANDLE input, HANDLE output)
    : input_(input),
      output_(output),
      inputIsConsole_(isConsole(input)),
      inputIsPipe_(::GetFileType(input) == FILE_TYPE_PIPE),
      stopHandler_(std::make_unique<StopHandler>()) {
  const bool screenIsConsole = isConsole(output);
  guard_ = std::make_unique<ConsoleGuard>(inputIsConsole_ ? input : INVALID_HANDLE_VALUE,
                                          screenIsConsole ? output : INVALID_HANDLE_VALUE);
  outputIsConsole_ = screenIsConsole && guard_->virtualTerminal();
  if (inputIsConsole_) takeCtrlCAsKey(input);
  const char* noColour = std::getenv("NO_COLOR");
  noColour_ = noColour != nullptr && *noColour != '\0';
}

// The console put back, and only then the stop handler taken away.
WindowsTerminal::~WindowsTerminal() {
  guard_.reset();
  stopHandler_.reset();
}

const Cp932Converter& WindowsTerminal::cp932() const { return windowsCp932(); }

// A handle that takes no more ends the run, unless a stop has been asked for
// (the console window closed, say), which ends it at its next safe point:
// then what remains is dropped.  A write that succeeds without writing
// anything counts as the device's fault.
void WindowsTerminal::write(std::string_view bytes) {
  if (!outputIsConsole_) {
    for (std::size_t done = 0; done < bytes.size();) {
      DWORD n = 0;
      const BOOL wrote =
          ::WriteFile(output_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr);
      if (!wrote || n == 0) {
        writeFailed(wrote ? ERROR_WRITE_FAULT : ::GetLastError());
        return;
      }
      done += n;
    }
    return;
  }
  const std::wstring wide = wideOf(withRowRestarts(bytes));
  for (std::size_t done = 0; done < wide.size();) {
    DWORD n = 0;
    const BOOL wrote =
        ::WriteConsoleW(output_, wide.data() + done, static_cast<DWORD>(wide.size() - done), &n, nullptr);
    if (!wrote || n == 0) {
      writeFailed(wrote ? ERROR_WRITE_FAULT : ::GetLastError());
      return;
    }
    done += n;
  }
}

void WindowsTerminal::writeFailed(DWORD error) {
  if (stopRequested()) return;
  if (!writeFailure_) writeFailure_ = systemReason(error);
  throw OutputFailure{*writeFailure_};
}

// The width the console wraps at, its buffer's, and the height of its
// visible window.
TerminalSize WindowsTerminal::size() const {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(output_, &info)) return {0, 0};
  return {info.dwSize.X, info.srWindow.Bottom - info.srWindow.Top + 1};
}

void WindowsTerminal::setInk(Ink ink) {
  const WORD normal = guard_->normalAttributes();
  ::SetConsoleTextAttribute(output_, ink == Ink::yellow ? yellowOn(normal) : normal);
}

void WindowsTerminal::setRestore(bool midLine, std::string_view look) { guard_->setRestore(midLine, look); }

// Without a handle the input has ended, as an empty file's has.
long WindowsTerminal::read(char* into, std::size_t size, int timeoutMs) {
  if (input_ == nullptr || input_ == INVALID_HANDLE_VALUE) return kEnd;
  return inputIsConsole_ ? readConsole(into, size, timeoutMs) : readFile(into, size);
}

// The records waiting are read at once; with none, the wait for one ends
// early at a stop request.
long WindowsTerminal::readConsole(char* into, std::size_t size, int timeoutMs) {
  if (pending_.empty()) {
    DWORD waiting = 0;
    if (!::GetNumberOfConsoleInputEvents(input_, &waiting)) return kEnd;
    if (waiting == 0) {
      const HANDLE events[] = {input_, stopEvent()};
      const DWORD count = events[1] != nullptr ? 2 : 1;
      const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
      return ::WaitForMultipleObjects(count, events, FALSE, wait) == WAIT_FAILED ? kEnd : kNothing;
    }
    INPUT_RECORD records[64];
    DWORD read = 0;
    if (!::ReadConsoleInputW(input_, records, std::min<DWORD>(waiting, 64), &read)) return kEnd;
    for (DWORD i = 0; i < read; ++i) pending_ += terminalBytesOf(records[i]);
    if (pending_.empty()) return kNothing;
  }
  const std::size_t n = std::min(size, pending_.size());
  std::memcpy(into, pending_.data(), n);
  pending_.erase(0, n);
  return static_cast<long>(n);
}

// A read cancelled by a stop request fails, and so does one of a pipe whose
// writer has gone; a pipe's writer may also write nothing.  A pipe that
// gives nothing is asked whether its writer is still there: a pipe of a
// POSIX shell under wine tells its end by giving nothing, not by failing.
long WindowsTerminal::readFile(char* into, std::size_t size) {
  DWORD n = 0;
  if (!::ReadFile(input_, into, static_cast<DWORD>(size), &n, nullptr)) {
    return ::GetLastError() == ERROR_OPERATION_ABORTED ? kNothing : kEnd;
  }
  if (n > 0) return static_cast<long>(n);
  if (!inputIsPipe_) return kEnd;
  DWORD available = 0;
  if (!::PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr)) return kEnd;
  return kNothing;
}

void WindowsTerminal::giveBack(std::size_t count) {
  if (::GetFileType(input_) != FILE_TYPE_DISK) return;
  LARGE_INTEGER back;
  back.QuadPart = -static_cast<LONGLONG>(count);
  (void)::SetFilePointerEx(input_, back, nullptr, FILE_CURRENT);
}

void WindowsTerminal::stopIfRequested() { windows_host::stopIfRequested(); }

std::string terminalBytesOf(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT) return "";
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  const wchar_t typed = key.uChar.UnicodeChar;
  // Alt and a code on the number pad give their character when Alt is let go.
  const bool altCode = !key.bKeyDown && key.wVirtualKeyCode == VK_MENU && typed != L'\0';
  if (!key.bKeyDown && !altCode) return "";
  const std::string one =
      typed == L'\0' ? keyWithoutCharacter(key.wVirtualKeyCode) : wideToUtf8(std::wstring_view(&typed, 1)).value_or("");
  const WORD repeats = key.wRepeatCount == 0 || altCode ? 1 : key.wRepeatCount;
  std::string bytes;
  for (WORD i = 0; i < repeats; ++i) bytes += one;
  return bytes;
}

WORD yellowOn(WORD normal) { return static_cast<WORD>((normal & ~kForeground) | FOREGROUND_RED | FOREGROUND_GREEN); }

}  // namespace volra::windows_host

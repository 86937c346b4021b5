#include "platform/windows/windows_console_guard.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "console/host_terminal.h"

namespace volra::windows_host {
namespace {

struct SavedConsole {
  HANDLE keyboard = INVALID_HANDLE_VALUE;
  DWORD keyboardMode = 0;
  HANDLE screen = INVALID_HANDLE_VALUE;
  DWORD screenMode = 0;
  WORD attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  CONSOLE_CURSOR_INFO cursor{};
  bool cursorSaved = false;
  bool virtualTerminal = false;
};
SavedConsole gSaved;
std::atomic<bool> gRestorePending{false};
std::atomic<bool> gMidLine{false};
// The look to write after it, widened when it is given (ASCII sequences).
wchar_t gLook[HostTerminal::kMaxLookBytes];
std::atomic<DWORD> gLookSize{0};
LPTOP_LEVEL_EXCEPTION_FILTER gPreviousFilter = nullptr;

constexpr DWORD kCookedInput = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT |
                               ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;

void restoreConsole() {
  if (!gRestorePending.exchange(false)) return;
  if (gSaved.screen != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    if (gMidLine) ::WriteConsoleW(gSaved.screen, L"\r\n", 2, &written, nullptr);
    if (gLookSize > 0) ::WriteConsoleW(gSaved.screen, gLook, gLookSize, &written, nullptr);
    ::SetConsoleTextAttribute(gSaved.screen, gSaved.attributes);
    if (gSaved.cursorSaved) ::SetConsoleCursorInfo(gSaved.screen, &gSaved.cursor);
    ::SetConsoleMode(gSaved.screen, gSaved.screenMode);
  }
  if (gSaved.keyboard != INVALID_HANDLE_VALUE) ::SetConsoleMode(gSaved.keyboard, gSaved.keyboardMode);
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  restoreConsole();
  return gPreviousFilter != nullptr ? gPreviousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// Virtual-terminal output, and a line that fills the window leaves the
// cursor waiting after its last column (DISABLE_NEWLINE_AUTO_RETURN), so
// that the CR LF the window model writes next adds no empty line.  A console
// that lacks the second is taken without it, one that lacks both as it is.
bool enableVirtualTerminal(HANDLE screen, DWORD mode) {
  const DWORD vt = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  return ::SetConsoleMode(screen, vt | DISABLE_NEWLINE_AUTO_RETURN) || ::SetConsoleMode(screen, vt);
}

}  // namespace

ConsoleGuard::ConsoleGuard(HANDLE keyboard, HANDLE screen) {
  gSaved = SavedConsole{};
  gMidLine = false;
  DWORD mode = 0;
  if (screen != INVALID_HANDLE_VALUE && ::GetConsoleMode(screen, &mode)) {
    gSaved.screen = screen;
    gSaved.screenMode = mode;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(screen, &info)) gSaved.attributes = info.wAttributes;
    gSaved.cursorSaved = ::GetConsoleCursorInfo(screen, &gSaved.cursor) != 0;
  }
  if (keyboard != INVALID_HANDLE_VALUE && ::GetConsoleMode(keyboard, &mode)) {
    gSaved.keyboard = keyboard;
    gSaved.keyboardMode = mode;
  }
  if (gSaved.screen == INVALID_HANDLE_VALUE && gSaved.keyboard == INVALID_HANDLE_VALUE) return;
  // The filter is in place before any mode changes, so that no crash between
  // the two leaves the console raw.
  gRestorePending = true;
  gPreviousFilter = ::SetUnhandledExceptionFilter(onCrash);
  if (gSaved.screen != INVALID_HANDLE_VALUE) gSaved.virtualTerminal = enableVirtualTerminal(screen, gSaved.screenMode);
  if (gSaved.keyboard != INVALID_HANDLE_VALUE) ::SetConsoleMode(keyboard, gSaved.keyboardMode & ~kCookedInput);
}

ConsoleGuard::~ConsoleGuard() {
  const bool installed = gRestorePending;
  restoreConsole();
  if (installed) ::SetUnhandledExceptionFilter(gPreviousFilter);
  gPreviousFilter = nullptr;
  gSaved = SavedConsole{};
  gMidLine = false;
  gLookSize = 0;
}

WORD ConsoleGuard::normalAttributes() const { return gSaved.attributes; }

bool ConsoleGuard::virtualTerminal() const { return gSaved.virtualTerminal; }

void ConsoleGuard::setRestore(bool midLine, std::string_view look) {
  gLookSize = 0;
  const std::size_t n = std::min(look.size(), std::size(gLook));
  for (std::size_t i = 0; i < n; ++i) gLook[i] = static_cast<unsigned char>(look[i]);
  gLookSize = static_cast<DWORD>(n);
  gMidLine = midLine;
}

}  // namespace volra::windows_host

#pragma once
// The console's state while the program runs: raw keys, virtual-terminal
// output, and the console put back on every way out.  Windows side of the
// platform.
//
// What comes back is first what the console last gave to put the screen
// back (setRestore: a fresh line when the cursor was left away from column
// 1, then its look), and then the input and output modes as they were, the
// attributes the console had at the start (the program's colour 7) and the
// cursor's size and visibility.  It comes back when the guard goes, and when the
// program crashes (an unhandled exception), which then takes its course.
// Only one ConsoleGuard may exist at a time: the crash filter finds what to
// restore in globals.

#include <windows.h>

#include <string_view>

namespace volra::windows_host {

class ConsoleGuard {
 public:
  // keyboard is the console input keys are read from, or INVALID_HANDLE_VALUE;
  // it is put into raw mode (no echo, no line editing, Ctrl-C an ordinary
  // key, no mouse or window events).  screen is the console written to, or
  // INVALID_HANDLE_VALUE; it is set to process virtual-terminal sequences,
  // with the cursor waiting at the end of a full line as a terminal's does.
  ConsoleGuard(HANDLE keyboard, HANDLE screen);
  // Restores the console now.
  ~ConsoleGuard();
  ConsoleGuard(const ConsoleGuard&) = delete;
  ConsoleGuard& operator=(const ConsoleGuard&) = delete;

  // The screen's attributes at the start: colour 7.
  [[nodiscard]] WORD normalAttributes() const;
  // False when the screen does not take virtual-terminal sequences (a
  // console before Windows 10).
  [[nodiscard]] bool virtualTerminal() const;

  // What puts the screen back, as HostTerminal::setRestore says
  // (console/host_terminal.h); nothing until it is first called.
  void setRestore(bool midLine, std::string_view look);
};

}  // namespace volra::windows_host

#pragma once
// The console's state while the program runs: raw keys, virtual-terminal
// output, and the console put back on every way out.  Windows side of the
// platform.
//
// What comes back is the input and output modes as they were, the
// attributes the console had at the start (the program's colour 7), the
// cursor's size and visibility, and a fresh line when the cursor was left
// away from column 1.  It comes back when the guard goes, and when the
// program crashes (an unhandled exception), which then takes its course.
// Only one ConsoleGuard may exist at a time: the crash filter finds what to
// restore in globals.

#include <windows.h>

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

  // Records whether the screen's cursor is away from column 1 after what has
  // been written to it so far, so that a restore can start a fresh line.
  void setMidLine(bool midLine);
};

}  // namespace volra::windows_host

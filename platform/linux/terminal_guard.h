#pragma once
// The terminal's state while the program runs: raw mode for the keyboard,
// and the terminal put back on every way out.
//
// What comes back is the keyboard's settings as they were, and on the screen
// a fresh line (when the cursor is not in column 1), the default colour and a
// visible cursor.  It comes back when the guard goes, and on the signals that
// end the process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE) or a crash
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), which then take their course.
// A signal the caller chose to ignore stays ignored.  Only one TerminalGuard
// may exist at a time: a signal handler finds what to restore in globals.

namespace volra::linux_host {

class TerminalGuard {
 public:
  // keyboardFd is the terminal keys are read from, or -1; it is put into raw
  // mode (no echo, no line editing, Ctrl-C, Ctrl-Z, Ctrl-\ and Ctrl-S as
  // ordinary keys, Enter as CR) unless its settings cannot be read.
  // screenFd is the terminal written to, or -1.  With neither a terminal the
  // guard does nothing.
  TerminalGuard(int keyboardFd, int screenFd);
  // Restores the terminal now and takes the signal handlers away.
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // Records whether the screen's cursor is away from column 1 after what has
  // been written to it so far, so that a restore can start a fresh line.
  void setMidLine(bool midLine);
};

}  // namespace volra::linux_host

#pragma once
// The terminal's state while the program runs: raw mode for the keyboard,
// the terminal put back on every way out and while the program is stopped,
// and the terminal's signals (a resize, a stop, a continue) passed on to the
// output.
//
// What comes back is the keyboard's settings as they were, and on the screen
// what the console last gave to put it back (setRestore): a fresh line when
// the cursor was left away from column 1, then the look the terminal had.
// It comes back when the guard goes, and on a crash (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT), which then takes its course.  The signals that
// stop a run from outside are recorded, not acted on here (stop_signals.h);
// main puts the terminal back, by the guard's going, before it ends the
// process by them.
//
// A stop (SIGTSTP, SIGTTIN, SIGTTOU) puts the terminal back and stops the
// process.  On every SIGCONT, whatever stopped the process (SIGSTOP too,
// which cannot be caught, while a shell's job control set the keyboard back
// meanwhile), when the program is in the terminal's foreground again, raw
// mode comes back at once; a screen that was put back gets the console's
// set-up first (setResume), before anything else is written to it; and the
// output is told (resumed()) so that it sets up the screen again and shows
// the cursor's row again.  A
// resize (SIGWINCH) is counted (resized()).  Both wake a wait for a key
// (stop_signals.h: wakeFd).  A signal the caller chose to ignore stays
// ignored.  Only one TerminalGuard may exist at a time: a signal handler
// finds what to restore in globals.

#include <signal.h>

#include <string_view>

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

  // What puts the screen back, as HostTerminal::setRestore says
  // (console/host_terminal.h); nothing until it is first called.
  void setRestore(bool midLine, std::string_view look);
  // What sets the screen up again, as HostTerminal::setResume says; nothing
  // until it is first called.
  void setResume(std::string_view bytes);

  // How many resizes, and how many continues in the foreground after a stop,
  // have come so far.
  [[nodiscard]] unsigned resized() const;
  [[nodiscard]] unsigned resumed() const;
  // False while another process group (the shell) has the terminal.
  [[nodiscard]] bool inForeground() const;

  // Held while bytes are written to the screen, so that a stop cannot put its
  // restore in the middle of an escape sequence: the stop waits until the
  // write is done.
  class ScreenWrite {
   public:
    ScreenWrite();
    ~ScreenWrite();
    ScreenWrite(const ScreenWrite&) = delete;
    ScreenWrite& operator=(const ScreenWrite&) = delete;

   private:
    sigset_t previous_;
  };
};

}  // namespace volra::linux_host

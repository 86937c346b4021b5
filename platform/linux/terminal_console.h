#pragma once
// ConsoleServices over the process's standard input and output: a real
// terminal when they are one, redirected byte streams otherwise.  Each side is
// chosen on its own, once, when the console is made, so a terminal for keys
// with output to a file works, and so does the reverse.
//
// Output to a terminal goes through a model of the 80-column window
// (terminal/screen_model.h), in the terminal's charset (linux_charset.h:
// UTF-8, EUC-JP or Shift-JIS, as the locale says), with colour 6 as yellow
// and colour 7 as the terminal's own default colour, in which the run
// starts.  The window is every row of the terminal but the last, up to 24,
// and the last row is never written; a terminal narrower than 80 columns
// shows each row of the window on lines of its own, so that no character is
// lost.  Output to a terminal is shown at every line end at the latest.
// Output that is redirected is the program's exact Shift-JIS bytes, each CR
// and each LF as CR LF, with no clearing and no colours, pushed out in
// blocks and before every read of the input (terminal_output.h).
//
// Keys from a terminal are read raw (no echo, no line editing, Ctrl-C, Ctrl-Z
// and Ctrl-S as ordinary keys) and decoded by terminal/key_decoder.h.  Keys
// from redirected input are its bytes, one per key, for pollKey as for
// readKey: a pipe's next byte is waited for, so that a run on redirected input
// does not depend on timing (terminal_keys.h).  At the end of the input
// pollKey ends the run normally (throws RunEnd) and readKey fails with "Input
// past end of file" (throws RunFailure); a terminal that hangs up counts as
// that end too.
//
// Every readKey and pollKey is a safe point for the signals that stop a run
// (stop_signals.h): when one has come, or comes while a key is waited for,
// it throws RunStopped.
//
// The terminal's settings, its default colour, the whole screen as the
// scrolling region and a visible cursor come back when the console goes (main
// lets it go before it ends the process by a stop signal), on a crash
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), which then takes its course,
// and while the program is stopped (SIGTSTP, SIGTTIN, SIGTTOU); after a
// continue in the foreground the terminal is raw again and the cursor's row
// shown again (terminal_guard.h).  A resize is followed at once.
// Only one TerminalConsole may exist at a time.

#include <memory>

#include "platform/console_services.h"

namespace volra {

namespace linux_host {
class ConsoleKeys;
class ConsoleOutput;
class TerminalGuard;
}  // namespace linux_host

class TerminalConsole : public ConsoleServices {
 public:
  // Uses standard input (fd 0) and standard output (fd 1).
  TerminalConsole();
  // Uses the given descriptors, which stay open afterwards.
  TerminalConsole(int inputFd, int outputFd);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void clearScreen() override;
  void setColour(Colour c) override;
  void writeText(const SjisText& s) override;
  void writeLine(const SjisText& s) override;
  void beep() override;
  SjisText readKey() override;
  SjisText pollKey() override;
  bool interactive() const override;
  void flush() override;

 private:
  std::unique_ptr<linux_host::TerminalGuard> guard_;
  std::unique_ptr<linux_host::ConsoleKeys> keys_;
  std::unique_ptr<linux_host::ConsoleOutput> output_;
  bool interactive_ = false;
};

}  // namespace volra

#pragma once
// Where the console's written text goes, one kind of output each: a
// terminal, or redirected output (a file or a pipe).
//
// Both gather what is written and push it out: when much has gathered, on
// flush(), and when the output goes, and a terminal at every line end too.
// What the descriptor no longer takes (a closed pipe, a full disk) is lost
// without a report.

#include <memory>
#include <string_view>

#include "platform/console_services.h"
#include "terminal/terminal_charset.h"

namespace volra::linux_host {

class TerminalGuard;

class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;

  // The operations of ConsoleServices (platform/console_services.h), each
  // in this kind of output's terms, as its maker below says.
  virtual void clear() = 0;
  virtual void setColour(Colour c) = 0;
  // Shift-JIS text, control bytes included.
  virtual void write(std::string_view text) = 0;
  virtual void lineEnd() = 0;
  virtual void bell() = 0;
  // Called whenever the program looks for a key without waiting for one.
  virtual void atKeyPoll() = 0;
  // Pushes out everything written so far.
  virtual void flush() = 0;
};

// A terminal, driven through the model of the 80-column window
// (terminal/screen_model.h): glyphs in the terminal's charset, colour 6 as
// yellow and colour 7 as the terminal's own default colour, which is set
// first.  The window has as many rows as the terminal but its last, up to
// 24, and the last row is kept out of it by a scrolling region of the rows
// above, so that it is never written.  A terminal narrower than 80 columns
// gets each row of the window on lines of its own.  Shows the run as it
// goes: flushes at every line end, clear and key poll.  Follows `guard`
// (terminal_guard.h): on a resize it reads the size again, and on a
// continue after a stop it sets its region and colour again and shows the
// cursor's row again; and tells it after each flush whether the cursor has
// been left away from column 1.
[[nodiscard]] std::unique_ptr<ConsoleOutput> terminalOutput(int fd, TerminalCharset charset, TerminalGuard& guard);

// Redirected output: the program's exact bytes, each CR and each LF as
// CR LF; clearing and colours write nothing.  A key poll pushes nothing out,
// so that a run on redirected input and output makes no write for each poll;
// the key source flushes before it reads (terminal_keys.h).
[[nodiscard]] std::unique_ptr<ConsoleOutput> redirectedOutput(int fd);

}  // namespace volra::linux_host

#pragma once
// Where the console's written text goes, one kind of output each: a
// terminal's screen, or redirected output (a file or a pipe).
//
// Both gather what is written and push it out through the host terminal
// (console/host_terminal.h): when much has gathered, on flush(), and when the
// output goes, and a screen at every line end too.  A push that standard
// output does not take throws OutputFailure (text/run_stop.h) from the
// operation that made it, and so does every push after it, with nothing
// more written; only the push as the output goes throws nothing.

#include <memory>
#include <string_view>

#include "console/host_terminal.h"
#include "services/console_services.h"

namespace volra {

class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;

  // The operations of ConsoleServices (services/console_services.h), each
  // in this kind of output's terms, as its maker below says.
  virtual void clear() = 0;
  virtual void setColour(Colour c) = 0;
  // Shift-JIS text, control bytes included.
  virtual void write(std::string_view text) = 0;
  virtual void lineEnd() = 0;
  virtual void bell() = 0;
  // Called whenever the program looks for a key without waiting for one.
  virtual void atKeyPoll() = 0;
  // Pushes out everything written so far, and on a screen follows the
  // terminal's news first.
  virtual void flush() = 0;
};

// The terminal's screen, driven through the model of the 80-column window
// (terminal/screen_model.h): glyphs in the terminal's charset, colour 6 as
// yellow and colour 7 as the terminal's own default colour.  The window is
// as wide as the terminal and as high as its rows, up to 24; a terminal
// narrower than 80 columns gets each row of the window on lines of its own.
// Where the screen shows no colours (ScreenTraits::colours) no colour is
// set, by a sequence or by the host.  Where the screen takes colour
// sequences the run starts by setting the default colour; otherwise each colour is pushed out up to
// where it changes and then set by the host.  Where the last row is kept
// out, a scrolling region of the rows above keeps it out of the window, and
// the host has it to set first as it takes the terminal back after a stop
// (HostTerminal::setResume).
// Shows the run as it goes: flushes at every line end, clear and key poll.
// Follows the terminal's news (HostTerminal::events): on a resize it reads
// the size again, and on a continue after a stop it sets its region again
// and shows the cursor's row again.  Keeps the host's restore up to date:
// whether the cursor has been left away from column 1, and the look to give
// back.
[[nodiscard]] std::unique_ptr<ConsoleOutput> screenOutput(HostTerminal& terminal);

// A terminal's screen that takes no cursor moves (ScreenTraits::plainLines):
// the redirected form of the output, each CR and each LF as CR LF, with no
// clearing, no colours and no scrolling region, but each character in the
// terminal's charset (terminal/terminal_glyph.h) and the other control bytes,
// which would move the cursor or clear, left out.  Shown at every line end
// and key poll, as a screen is, and the host's restore told whether the
// cursor was left away from column 1.
[[nodiscard]] std::unique_ptr<ConsoleOutput> plainScreenOutput(HostTerminal& terminal);

// Redirected output: the program's exact bytes, each CR and each LF as
// CR LF; clearing and colours write nothing.  A key poll pushes nothing out,
// so that a run on redirected input and output makes no write for each poll;
// the key source flushes before it reads (console/console_keys.h).
[[nodiscard]] std::unique_ptr<ConsoleOutput> redirectedOutput(HostTerminal& terminal);

}  // namespace volra

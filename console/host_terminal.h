#pragma once
// The host's terminal beneath the console (console/console.h): the few
// primitives each operating system supplies, and nothing the console can do
// with them itself.  The window model, the keys, the redirected form of the
// output and when it is pushed out are the console's.
//
// Standard input and standard output are each a terminal or redirected (a
// file, a pipe), each on its own; the host finds out which when it is made.
// It also takes the terminal then (keys raw: no echo, no line editing, Ctrl-C
// an ordinary key; the screen set to take the window's sequences) and puts
// it back when it goes, on a crash, and while the program is stopped.  Only
// one host terminal may exist at a time.

#include <cstddef>
#include <string_view>

#include "terminal/screen_model.h"
#include "terminal/terminal_charset.h"

namespace volra {

// What a terminal's screen takes beyond text and cursor moves, where screens
// differ.
struct ScreenTraits {
  // Colours as SGR sequences in the text; the run then starts in the
  // terminal's default colour, and putting the screen back gives it the
  // default look again.  Otherwise the host shows colours by its own means
  // (HostTerminal::setInk) and puts its look back itself.
  bool colourSequences = true;
  // The terminal's last row is kept out of the window by a scrolling region
  // of the rows above it, so that it is never written.  Otherwise the window
  // is every row of the terminal, up to ScreenModel::kRows.
  bool lastRowKeptOut = true;
  // Colours are shown at all; otherwise (NO_COLOR) neither a colour sequence
  // nor setInk is ever sent, and the run is in the terminal's own colour.
  bool colours = true;
  // The terminal takes no cursor moves (TERM unset, empty, dumb, unknown):
  // the console writes plain lines, the redirected form of its output, in
  // the terminal's charset (console/console_output.h: plainScreenOutput).
  bool plainLines = false;
};

// What has happened to the terminal since the host was made, as counts: news
// is a count that has moved on since the last look.
struct TerminalEvents {
  unsigned resizes = 0;
  // Continues after a stop, each counted once the program has the terminal
  // again (in the foreground): others may have written to the screen meanwhile.
  unsigned continues = 0;

  bool operator==(const TerminalEvents&) const = default;
};

class HostTerminal {
 public:
  static constexpr int kForever = -1;
  // What read returns when it read nothing, and when the input has ended.
  static constexpr long kNothing = 0;
  static constexpr long kEnd = -1;
  // The most bytes setRestore's `look` may have.
  static constexpr std::size_t kMaxLookBytes = 64;

  virtual ~HostTerminal() = default;

  // True when standard input is a terminal the keys are typed at.
  [[nodiscard]] virtual bool inputIsTerminal() const = 0;
  // True when standard output is a terminal that takes the window model's
  // sequences (terminal/screen_model.h); false for a file, a pipe, or a
  // terminal that cannot take them, which are written to as a file is.
  [[nodiscard]] virtual bool outputIsTerminal() const = 0;
  // How the terminal encodes the characters typed and shown, and the CP932
  // conversions for it.
  [[nodiscard]] virtual TerminalCharset charset() const = 0;
  [[nodiscard]] virtual const Cp932Converter& cp932() const = 0;
  [[nodiscard]] virtual ScreenTraits screenTraits() const = 0;

  // Writes every byte to standard output, waiting while it is full.  When it
  // takes no more (a full disk, an I/O error, no handle), throws
  // OutputFailure (text/run_stop.h) with the system's reason, unless a stop
  // request is on its way (a closed pipe's SIGPIPE, a terminal hung up): then
  // what remains is lost, and the stop ends the run at its next safe point.
  // To a terminal: glyphs in its charset and the window's sequences, whole
  // characters only.
  virtual void write(std::string_view bytes) = 0;
  // The terminal's width and height; 0 for what cannot be told.
  [[nodiscard]] virtual TerminalSize size() const = 0;
  // Text written from now on shows in `ink`.  Only for a screen that takes no
  // colour sequences (ScreenTraits); the others never get the call.
  virtual void setInk(Ink ink) { (void)ink; }
  // What puts the screen back after what the console has written to it: a
  // line end first when midLine (the cursor was left away from column 1; a
  // restore leaves it in column 1, so the next restore starts no line until
  // the console says so again), then the bytes of `look` (at most
  // kMaxLookBytes).  The host does it whenever it puts the terminal back.
  virtual void setRestore(bool midLine, std::string_view look) = 0;
  // What sets the screen up again (at most kMaxLookBytes): where a stop puts
  // the screen back, the host writes these bytes as it takes the terminal
  // back, before anything else, so that nothing written after a continue
  // lands outside the window; the console then follows the news as ever.
  // A host whose stops leave the screen alone has no need of them.
  virtual void setResume(std::string_view bytes) { (void)bytes; }

  // Reads at most `size` bytes (size > 0) of standard input into `into`,
  // waiting at most timeoutMs milliseconds for some (kForever: as long as it
  // takes; a host may wait longer on redirected input, which the console
  // always waits for).  Returns how many were read; kNothing when none were:
  // the time is up, or the wait ended early (the input came, or news: a stop
  // request, a resize, a continue), and the caller looks at the news and asks
  // again while its time lasts; kEnd when the input has ended (the end of a
  // file, a pipe's writer gone, a terminal hung up) or cannot be read.
  [[nodiscard]] virtual long read(char* into, std::size_t size, int timeoutMs) = 0;
  // Gives a file the last `count` bytes read back, so that whatever reads the
  // same input next finds them; a pipe's and a terminal's are lost.
  virtual void giveBack(std::size_t count) = 0;

  // The terminal's news so far.
  [[nodiscard]] virtual TerminalEvents events() = 0;
  // Throws RunStopped (text/run_stop.h) when the run has been asked to stop,
  // from outside or by the break key; returns at once otherwise.
  virtual void stopIfRequested() = 0;
};

}  // namespace volra

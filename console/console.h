#pragma once
// ConsoleServices over the host's terminal (console/host_terminal.h): a real
// terminal when standard input and output are one, redirected byte streams
// otherwise.  Each side is chosen on its own, once, when the console is
// made, so a terminal for keys with output to a file works, and so does the
// reverse.
//
// Output to a terminal goes through a model of the 80-column window
// (terminal/screen_model.h), in the terminal's charset, with colour 6 as
// yellow and colour 7 as the terminal's own default colour; it is shown at
// every line end at the latest (console_output.h); a terminal that takes no
// cursor moves gets plain lines in its charset, and one that shows no
// colours none.  Output that is
// redirected is the program's exact Shift-JIS bytes, each CR and each LF as
// CR LF, with no clearing and no colours, pushed out in blocks and before
// every read of the input.
//
// Keys from a terminal are decoded by terminal/key_decoder.h.  Keys from
// redirected input are its bytes, one per key, for pollKey as for readKey:
// the next byte is waited for, so that a run on redirected input does not
// depend on timing (console_keys.h).  At the end of the input pollKey ends
// the run normally (throws RunEnd) and readKey fails with "Input past end of
// file" (throws RunFailure); a terminal that hangs up counts as that end too.
//
// A write that standard output does not take ends the run there: the call
// that pushed it out throws OutputFailure (text/run_stop.h), and so does
// every later one that would write, with nothing more tried on the output.
//
// Every readKey and pollKey is a safe point for the system's requests that a
// run stop (HostTerminal::stopIfRequested): when one has come, or comes while
// a key is waited for, it throws RunStopped.

#include <memory>

#include "console/host_terminal.h"
#include "services/console_services.h"

namespace volra {

class ConsoleKeys;
class ConsoleOutput;

class Console final : public ConsoleServices {
 public:
  // A console over `terminal`, which must outlive it.
  explicit Console(HostTerminal& terminal);
  // A console over `terminal`, which it owns.
  explicit Console(std::unique_ptr<HostTerminal> terminal);
  // Pushes the output out and gives the unread rest of a file back; then an
  // owned host terminal goes, which puts the terminal back.
  ~Console() override;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void clearScreen() override;
  void setColour(Colour c) override;
  void writeText(const SjisText& s) override;
  void writeLine(const SjisText& s) override;
  void beep() override;
  SjisText readKey() override;
  SjisText pollKey() override;
  bool interactive() const override;
  bool keysTyped() const override { return keysTyped_; }
  bool inputEnded() const override { return inputEnded_; }
  void flush() override;
  std::uint64_t waits() const override { return waits_; }

 private:
  std::unique_ptr<HostTerminal> owned_;  // goes last
  HostTerminal& terminal_;
  std::unique_ptr<ConsoleOutput> output_;
  std::unique_ptr<ConsoleKeys> keys_;
  bool interactive_ = false;
  bool keysTyped_ = false;
  bool inputEnded_ = false;
  std::uint64_t waits_ = 0;
};

}  // namespace volra

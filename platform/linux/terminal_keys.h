#pragma once
// Where the console's keys come from, one kind of input each: a terminal, or
// redirected input (a file or a pipe).

#include <functional>
#include <memory>
#include <optional>

#include "terminal/key_decoder.h"
#include "terminal/terminal_charset.h"
#include "text/sjis_text.h"

namespace volra::linux_host {

class ConsoleKeys {
 public:
  virtual ~ConsoleKeys() = default;
  // The next key, consumed: one byte, or two for a double-byte character.
  // With KeyWait::no, the empty text when no key is waiting (a kind of input
  // may still wait, see below).  Nothing when the input has ended.
  [[nodiscard]] virtual std::optional<SjisText> next(KeyWait wait) = 0;
};

// Called before the input is read, so that what has been written is shown
// before the program may wait for a key, and whenever a wait is woken by a
// resize or a continue (stop_signals.h: wakeFd), so that the output can
// follow them.
using BeforeReading = std::function<void()>;

// Both kinds wait on wakeFd() beside their input, and at a stop signal end
// the wait by throwing RunStopped (stop_signals.h: stopIfPending).

// A terminal, which must be in raw mode (terminal_guard.h): what is typed,
// decoded by KeyDecoder in the terminal's charset.  beforeReading is called
// at every look for a key, so that the person at the keyboard sees the run
// as it goes.  A terminal that hangs up ends the input.
[[nodiscard]] std::unique_ptr<ConsoleKeys> terminalKeys(int fd, TerminalCharset charset, BeforeReading beforeReading);

// Redirected input: each byte is one key, with KeyWait::no as with
// KeyWait::yes.  A pipe's next byte is waited for, so that a run on
// redirected input does not depend on timing.  The input is read in blocks,
// beforeReading being called before each read and only then, so that a run
// fed by a full pipe makes neither a read nor a write for every key.  When
// the keys go, a file's read position is moved back to the byte after the
// last key taken, for whatever reads the input next; a pipe's bytes read
// ahead are lost.
[[nodiscard]] std::unique_ptr<ConsoleKeys> redirectedKeys(int fd, BeforeReading beforeReading);

}  // namespace volra::linux_host

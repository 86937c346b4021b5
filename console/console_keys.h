#pragma once
// Where the console's keys come from, one kind of input each: a terminal, or
// redirected input (a file or a pipe), read through the host terminal
// (console/host_terminal.h).

#include <functional>
#include <memory>
#include <optional>

#include "console/host_terminal.h"
#include "terminal/key_decoder.h"
#include "text/sjis_text.h"

namespace volra {

class ConsoleKeys {
 public:
  virtual ~ConsoleKeys() = default;
  // The next key, consumed: one byte, or two for a double-byte character.
  // With KeyWait::no, the empty text when no key is waiting (a kind of input
  // may still wait, see below).  Nothing when the input has ended.  A stop
  // request that comes while a key is waited for ends the wait by RunStopped
  // (HostTerminal::stopIfRequested).
  [[nodiscard]] virtual std::optional<SjisText> next(KeyWait wait) = 0;
};

// Called before the input is read, so that what has been written is shown
// before the program may wait for a key, and whenever a wait is woken by
// news (a resize, a continue), so that the output can follow it.
using BeforeReading = std::function<void()>;

// A terminal (in raw mode, as the host keeps it): what is typed, decoded by
// KeyDecoder in the terminal's charset.  beforeReading is called at every
// look for a key, so that the person at the keyboard sees the run as it
// goes.  A terminal that hangs up ends the input.
[[nodiscard]] std::unique_ptr<ConsoleKeys> terminalKeys(HostTerminal& terminal, BeforeReading beforeReading);

// Redirected input: each byte is one key, with KeyWait::no as with
// KeyWait::yes.  The next byte is waited for, so that a run on redirected
// input does not depend on timing.  The input is read in blocks,
// beforeReading being called before each read and only then, so that a run
// fed by a full pipe makes neither a read nor a write for every key.  When
// the keys go, the bytes read ahead and not taken are given back
// (HostTerminal::giveBack), for whatever reads a file next.
[[nodiscard]] std::unique_ptr<ConsoleKeys> redirectedKeys(HostTerminal& terminal, BeforeReading beforeReading);

}  // namespace volra

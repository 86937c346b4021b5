#pragma once
// Where the console's keys come from, one kind of input each: a Windows
// console, or redirected input (a file or a pipe).  Windows side of the
// platform.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "terminal/key_decoder.h"
#include "text/sjis_text.h"

namespace volra::windows_host {

class ConsoleKeys {
 public:
  virtual ~ConsoleKeys() = default;
  // The next key, consumed: one byte, or two for a double-byte character.
  // With KeyWait::no, the empty text when no key is waiting (a kind of input
  // may still wait, see below).  Nothing when the input has ended, or when a
  // stop was requested meanwhile (windows_stop.h).
  [[nodiscard]] virtual std::optional<SjisText> next(KeyWait wait) = 0;
};

// Called before the input is read, so that what has been written is shown
// before the program may wait for a key.
using BeforeReading = std::function<void()>;

// A console, which must be in raw mode (windows_console_guard.h): the keys of
// its input records, as keysOf gives them.  beforeReading is called at every
// look for a key.
[[nodiscard]] std::unique_ptr<ConsoleKeys> consoleKeys(HANDLE keyboard, BeforeReading beforeReading);

// Redirected input: each byte is one key, with KeyWait::no as with
// KeyWait::yes.  A pipe's next byte is waited for.  The input is read in
// blocks, beforeReading being called before each read and only then.  When
// the keys go, a file's read position is moved back to the byte after the
// last key taken, for whatever reads the input next.
[[nodiscard]] std::unique_ptr<ConsoleKeys> redirectedKeys(HANDLE file, BeforeReading beforeReading);

// The keys one input record makes: a typed character as its Shift-JIS bytes
// (none for a character Shift-JIS lacks), once for each repeat; the arrow
// keys as the cursor keys 0x1E up, 0x1F down, 0x1C right and 0x1D left, as a
// terminal's are; ESC (with its character or by its key alone) and Ctrl-C (3)
// as themselves.  Key releases make none,
// except the release of Alt that ends a character typed as Alt and its code
// on the number pad.  Other records (mouse, focus, window size) make none.
[[nodiscard]] std::vector<SjisText> keysOf(const INPUT_RECORD& record);

}  // namespace volra::windows_host

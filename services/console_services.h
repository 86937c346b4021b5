#pragma once
// The screen and keyboard, as the program sees them: an 80-column text window
// with two colours and single-key input.
//
// Abstract so that the program's logic can be tested against an in-memory
// console (tests/support/fakes.h).  The real one is Console
// (console/console.h) over the host's terminal, made once for the run by the
// host platform (services/host_platform.h: HostPlatform::console).
//
// Bytes below 0x20 in written text act as controls: 0x07 bell; 0x09 blanks to
// the next 8-column stop; 0x0A and 0x0D next row, column 1; 0x0B cursor home;
// 0x0C clear the window; 0x1C, 0x1D, 0x1E, 0x1F cursor right, left, up, down
// (left from column 1 goes to column 80 of the row above).

#include <cstdint>

#include "text/sjis_text.h"

namespace volra {

// The two text colours, by their PC-9801 numbers.
enum class Colour { yellow = 6, white = 7 /* the normal colour */ };

class ConsoleServices {
 public:
  virtual ~ConsoleServices() = default;

  // Blank window in the current colour, cursor at row 1, column 1.
  virtual void clearScreen() = 0;
  // Text written afterwards is shown in colour c.
  virtual void setColour(Colour c) = 0;
  // s at the cursor, no line end.  Wraps after column 80.
  virtual void writeText(const SjisText& s) = 0;
  // s, then a line end: the cursor goes to column 1 of the next row.
  virtual void writeLine(const SjisText& s) = 0;
  // The bell (byte 0x07).
  virtual void beep() = 0;
  // Waits for one key and returns it without echo: one byte, or two for a
  // double-byte character.  At the end of redirected input it fails with
  // "Input past end of file" (throws RunFailure).
  [[nodiscard]] virtual SjisText readKey() = 0;
  // Returns at once: the empty text when no key is waiting, otherwise the next
  // key, consumed.  At the end of redirected input it ends the run normally
  // (throws RunEnd).
  [[nodiscard]] virtual SjisText pollKey() = 0;
  // True when neither standard input nor standard output is redirected: only
  // then does the failure report wait for a key.
  [[nodiscard]] virtual bool interactive() const = 0;
  // True when the keys are typed at a terminal; false for redirected input
  // (a file, a pipe, a closed standard input), whatever standard output is.
  [[nodiscard]] virtual bool keysTyped() const = 0;
  // True once a key read or a key poll has met the end of redirected input,
  // which ended the run there.
  [[nodiscard]] virtual bool inputEnded() const = 0;
  // Pushes buffered output to the screen.
  virtual void flush() = 0;
  // How many times the console may have waited for its input so far: every
  // key read, and every poll that had to read redirected input from the
  // host.  Whatever changed meanwhile outside the program may have changed.
  [[nodiscard]] virtual std::uint64_t waits() const { return 0; }
};

}  // namespace volra

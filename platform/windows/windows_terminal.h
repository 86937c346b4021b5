#pragma once
// The host terminal of Windows (console/host_terminal.h): standard input and
// output as handles, each a console when it has a console mode.  Windows
// side of the platform.
//
// A console's keys are read raw from its input records, and each record is
// turned into the bytes a terminal would send for it (terminalBytesOf), so
// that the console's key decoder reads them as a UTF-8 terminal's.  Output
// to a console that takes virtual-terminal sequences is written as UTF-16
// (WriteConsoleW), with colour 7 as the console's attributes at the start
// and colour 6 as yellow on the same background, set as attributes; a
// console without them (before Windows 10) is written to as a file is.  The
// window is the console's visible rows but the last, which a scrolling
// region keeps out, as on a Unix terminal.  The console's
// modes, attributes and cursor come back when the terminal goes and on a
// crash (windows_console_guard.h).
//
// Ctrl-Break, closing the console window, log-off and shut-down (and Ctrl-C
// when the keys are not the console's) are the run's stop requests
// (windows_stop.h): a wait for input ends early, and stopIfRequested throws
// RunStopped; windows_stop.h's stopRequested() then tells the exit code.
// Without an input handle (GetStdHandle gave none) the input has ended; a
// write that fails, also for want of an output handle, ends the run
// (OutputFailure, with FormatMessage's words).  Only one WindowsTerminal may
// exist at a time.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "console/host_terminal.h"

namespace volra::windows_host {

class ConsoleGuard;
class StopHandler;

class WindowsTerminal final : public HostTerminal {
 public:
  // Uses standard input and standard output.
  WindowsTerminal();
  // Uses the given handles, which stay open afterwards.
  WindowsTerminal(HANDLE input, HANDLE output);
  ~WindowsTerminal() override;
  WindowsTerminal(const WindowsTerminal&) = delete;
  WindowsTerminal& operator=(const WindowsTerminal&) = delete;

  bool inputIsTerminal() const override { return inputIsConsole_; }
  bool outputIsTerminal() const override { return outputIsConsole_; }
  TerminalCharset charset() const override { return TerminalCharset::utf8; }
  const Cp932Converter& cp932() const override;
  // Colours as the console's attributes, none when NO_COLOR is set and not
  // empty (TERM means nothing to the console).
  ScreenTraits screenTraits() const override {
    return {.colourSequences = false, .lastRowKeptOut = true, .colours = !noColour_};
  }
  void write(std::string_view bytes) override;
  TerminalSize size() const override;
  void setInk(Ink ink) override;
  void setRestore(bool midLine, std::string_view look) override;
  long read(char* into, std::size_t size, int timeoutMs) override;
  void giveBack(std::size_t count) override;
  TerminalEvents events() override { return {}; }
  void stopIfRequested() override;

  // The system's reason for the first write to standard output that failed
  // (OutputFailure), or nothing.
  [[nodiscard]] const std::optional<std::string>& writeFailure() const { return writeFailure_; }

 private:
  long readConsole(char* into, std::size_t size, int timeoutMs);
  long readFile(char* into, std::size_t size);
  // Throws OutputFailure for a write's error, unless a stop is on its way.
  void writeFailed(DWORD error);

  HANDLE input_;
  HANDLE output_;
  bool inputIsConsole_;
  bool outputIsConsole_ = false;
  bool inputIsPipe_;
  bool noColour_ = false;
  std::unique_ptr<StopHandler> stopHandler_;
  std::unique_ptr<ConsoleGuard> guard_;
  std::string pending_;  // the bytes of input records read and not yet taken
  std::optional<std::string> writeFailure_;
};

// The bytes a terminal sends for the key of one input record: a typed
// character in UTF-8 (none for an unpaired surrogate), once for each repeat;
// the arrow keys as their CSI sequences ("ESC [ A" up, "B" down, "C" right,
// "D" left); ESC (with its character or by its key alone) and Ctrl-C (3) as
// themselves.  Key releases make none, except the release of Alt that ends a
// character typed as Alt and its code on the number pad.  Other records
// (mouse, focus, window size) make none.
[[nodiscard]] std::string terminalBytesOf(const INPUT_RECORD& record);

// The window model's bytes with a CR after each clear (cursor home, then
// erase the screen), where the cursor is in column 1 and the CR moves
// nothing.  Wine's console takes most sequences (ESC 7 and 8, the scrolling
// region, cursor home, erase, erase characters, cursor to a column) as text:
// each of their characters takes a cell of its row and is passed on to the
// Unix terminal, and the row is broken where the cells reach the console's
// width.  A CR starts its count of the row again, so that the scrolling
// region and the clear at the start do not break the first line.  Returns
// the bytes unchanged when they hold no clear.
[[nodiscard]] std::string withRowRestarts(std::string_view bytes);

// The attribute of colour 6 for a console whose colour 7 is normal: yellow
// (red and green, as the console's own colour 6 is) on normal's background.
[[nodiscard]] WORD yellowOn(WORD normal);

}  // namespace volra::windows_host

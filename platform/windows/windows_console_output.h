#pragma once
// Where the console's written text goes, one kind of output each: a Windows
// console, or redirected output (a file or a pipe).  Windows side of the
// platform.
//
// Both gather what is written and push it out in blocks: when much has
// gathered, on flush(), and when the output goes.  What the handle no longer
// takes (a closed pipe, a full disk) is lost without a report.

#include <windows.h>

#include <memory>
#include <string_view>

#include "platform/console_services.h"

namespace volra::windows_host {

class ConsoleGuard;

class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;

  // The operations of ConsoleServices (platform/console_services.h), each in
  // this kind of output's terms, as its maker below says.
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

// A console that takes virtual-terminal sequences, driven through the model
// of the 80-column window (terminal/screen_model.h) in UTF-16 (WriteConsoleW):
// colour 7 is the console's attributes at the start (guard.normalAttributes)
// and colour 6 yellow on the same background.  The window has as many rows
// as the console's visible window, up to 24.  Shows the run as it goes:
// flushes at every key poll.  Tells `guard` after each flush whether the
// cursor has been left away from column 1.
[[nodiscard]] std::unique_ptr<ConsoleOutput> consoleOutput(HANDLE screen, ConsoleGuard& guard);

// Redirected output: the program's exact bytes, each CR and each LF as
// CR LF; clearing and colours write nothing.  A key poll pushes nothing out;
// the key source flushes before it reads (windows_console_keys.h).
[[nodiscard]] std::unique_ptr<ConsoleOutput> redirectedOutput(HANDLE file);

// The attribute of colour 6 for a console whose colour 7 is normal: yellow
// (red and green, as the console's own colour 6 is) on normal's background.
[[nodiscard]] WORD yellowOn(WORD normal);

}  // namespace volra::windows_host

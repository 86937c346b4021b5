#pragma once
// ConsoleServices over the process's standard input and output: a Windows
// console when they are one, redirected byte streams otherwise.  Each side is
// chosen on its own, once, when the console is made.
//
// Output to a console goes through a model of the 80-column window
// (terminal/screen_model.h) as virtual-terminal sequences and UTF-16 text,
// with colour 7 as the console's attributes at the start and colour 6 as
// yellow on the same background.  Output that is redirected is the program's
// exact Shift-JIS bytes, each CR and each LF as CR LF, with no clearing and
// no colours.  Output is buffered and pushed out before every key read, by
// flush() and by the destructor (windows_console_output.h).
//
// Keys from a console are read raw from its input records (no echo, no line
// editing, Ctrl-C an ordinary key, the arrow keys as the cursor keys).  Keys
// from redirected input are its bytes, one per key, for pollKey as for
// readKey; a pipe's next byte is waited for (windows_console_keys.h).  At the
// end of the input pollKey ends the run normally (throws RunEnd) and readKey
// fails with "Input past end of file" (throws RunFailure).
//
// Ctrl-Break, closing the console window, log-off and shut-down (and Ctrl-C
// when the keys are not the console's) end the run at the next look for a
// key as a normal end does (throws RunEnd); stopped() then tells the exit
// code apart (windows_stop.h).  The console's modes, attributes and cursor
// come back on every way out (windows_console_guard.h).  Only one
// WindowsConsole may exist at a time.

#include <windows.h>

#include <memory>

#include "platform/console_services.h"

namespace volra {

namespace windows_host {
class ConsoleGuard;
class ConsoleKeys;
class ConsoleOutput;
class StopHandler;
}  // namespace windows_host

class WindowsConsole : public ConsoleServices {
 public:
  // Uses standard input and standard output.
  WindowsConsole();
  // Uses the given handles, which stay open afterwards.
  WindowsConsole(HANDLE input, HANDLE output);
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  void clearScreen() override;
  void setColour(Colour c) override;
  void writeText(const SjisText& s) override;
  void writeLine(const SjisText& s) override;
  void beep() override;
  SjisText readKey() override;
  SjisText pollKey() override;
  bool interactive() const override;
  void flush() override;

  // True when the run was ended by a stop request.
  [[nodiscard]] bool stopped() const;

 private:
  // A stop request ends the run here, at a look for a key.
  void endIfStopped();

  std::unique_ptr<windows_host::StopHandler> stopHandler_;
  std::unique_ptr<windows_host::ConsoleGuard> guard_;
  std::unique_ptr<windows_host::ConsoleKeys> keys_;
  std::unique_ptr<windows_host::ConsoleOutput> output_;
  bool interactive_ = false;
};

}  // namespace volra

/*
 * Chooses a console or a redirected form for input and for output separately, then hands each call
 * on to the part chosen. Text gathers in output_, which readKey flushes so that a prompt is
 * visible before the wait. A stop request is looked for around each key taken, so the run ends
 * from readKey or pollKey and not in the middle of a write.
 */
#include "platform/windows/windows_console.h"

#include <optional>
#include <utility>

#include "platform/windows/windows_console_guard.h"
#include "platform/windows/windows_console_keys.h"
#include "platform/windows/windows_console_output.h"
#include "platform/windows/windows_stop.h"
#include "text/run_stop.h"

namespace volra {
namespace {

// GetConsoleMode succeeds only for a console handle, so a file or a pipe gives false here.
bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && ::GetConsoleMode(h, &mode);
}

}  // namespace

WindowsConsole::WindowsConsole()
    : WindowsConsole(::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE)) {}

// The order matters: the guard must exist before output_ is chosen, because it switches
// virtual-terminal mode on and reports whether that worked. INVALID_HANDLE_VALUE makes the guard
// leave that side alone.
WindowsConsole::WindowsConsole(HANDLE input, HANDLE output) {
  const bool keysFromConsole = isConsole(input);
  const bool screenIsConsole = isConsole(output);
  stopHandler_ = std::make_unique<windows_host::StopHandler>();
  guard_ = std::make_unique<windows_host::ConsoleGuard>(keysFromConsole ? input : INVALID_HANDLE_VALUE,
                                                        screenIsConsole ? output : INVALID_HANDLE_VALUE);
  // A console without virtual-terminal sequences (before Windows 10) gets
  // the program's bytes as a file would.
  output_ = screenIsConsole && guard_->virtualTerminal() ? windows_host::consoleOutput(output, *guard_)
                                                         : windows_host::redirectedOutput(output);
  // Captures this and not output_ itself, so it reaches whatever output_ holds when it is called.
  auto showWritten = [this] { output_->flush(); };
  keys_ = keysFromConsole ? windows_host::consoleKeys(input, showWritten)
                          : windows_host::redirectedKeys(input, showWritten);
  if (keysFromConsole) windows_host::takeCtrlCAsKey(input);
  interactive_ = keysFromConsole && screenIsConsole;
}

// In this order: the output pushed out, the unread rest of a file given back,
// the console put back with the cursor's last column known, and only then
// the stop handler taken away.
WindowsConsole::~WindowsConsole() {
  output_.reset();
  keys_.reset();
  guard_.reset();
  stopHandler_.reset();
}

void WindowsConsole::clearScreen() { output_->clear(); }
void WindowsConsole::setColour(Colour c) { output_->setColour(c); }
void WindowsConsole::writeText(const SjisText& s) { output_->write(s.view()); }
void WindowsConsole::writeLine(const SjisText& s) {
  output_->write(s.view());
  output_->lineEnd();
}
void WindowsConsole::beep() { output_->bell(); }

void WindowsConsole::endIfStopped() { windows_host::stopIfRequested(); }

SjisText WindowsConsole::readKey() {
  output_->flush();
  // Asked before the wait, so that a request already made does not wait for a key, and again after
  // it, so that one made meanwhile wins over the key or the end of input.
  endIfStopped();
  std::optional<SjisText> key = keys_->next(KeyWait::yes);
  endIfStopped();
  if (!key) throw RunFailure{"Input past end of file"};
  return std::move(*key);
}

SjisText WindowsConsole::pollKey() {
  output_->atKeyPoll();
  endIfStopped();
  std::optional<SjisText> key = keys_->next(KeyWait::no);
  endIfStopped();
  // The end of input is a normal end here, while in readKey it is a failure.
  if (!key) throw RunEnd{};
  return std::move(*key);
}

bool WindowsConsole::interactive() const { return interactive_; }
void WindowsConsole::flush() { output_->flush(); }
bool WindowsConsole::stopped() const { return windows_host::stopRequested(); }

}  // namespace volra

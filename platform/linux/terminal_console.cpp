/*
 * Builds a console from a guard, a key source and an output, each picked by whether its descriptor
 * is a terminal, and forwards every call to them. The guard is made first because terminal output
 * keeps a reference to it. Key calls check for a stop signal and let the output catch up before
 * they ask for a key.
 */
#include "platform/linux/terminal_console.h"

#include <unistd.h>

#include <optional>
#include <utility>

#include "platform/linux/linux_charset.h"
#include "platform/linux/stop_signals.h"
#include "platform/linux/terminal_guard.h"
#include "platform/linux/terminal_keys.h"
#include "platform/linux/terminal_output.h"
#include "text/run_stop.h"

namespace volra {

TerminalConsole::TerminalConsole() : TerminalConsole(STDIN_FILENO, STDOUT_FILENO) {}

TerminalConsole::TerminalConsole(int inputFd, int outputFd) {
  const bool keysFromTerminal = ::isatty(inputFd) == 1;
  const bool screenIsTerminal = ::isatty(outputFd) == 1;
  const TerminalCharset charset = linux_host::localeCharset();
  // A side that is not a terminal is passed as -1 and left alone: keys on 0 with output to a file
  // gives (0, -1), raw mode but no screen restore.
  guard_ =
      std::make_unique<linux_host::TerminalGuard>(keysFromTerminal ? inputFd : -1, screenIsTerminal ? outputFd : -1);
  output_ = screenIsTerminal ? linux_host::terminalOutput(outputFd, charset, *guard_)
                             : linux_host::redirectedOutput(outputFd);
  // Looks output_ up at each call, so output_ must be set before any key is read.
  auto showWritten = [this] { output_->flush(); };
  keys_ = keysFromTerminal ? linux_host::terminalKeys(inputFd, charset, showWritten)
                           : linux_host::redirectedKeys(inputFd, showWritten);
  interactive_ = keysFromTerminal && screenIsTerminal;
}

// In this order: the output pushed out, the unread rest of a file given back,
// and then the terminal put back, with the cursor's last column known.
TerminalConsole::~TerminalConsole() {
  output_.reset();
  keys_.reset();
  guard_.reset();
}

void TerminalConsole::clearScreen() { output_->clear(); }
void TerminalConsole::setColour(Colour c) { output_->setColour(c); }
void TerminalConsole::writeText(const SjisText& s) { output_->write(s.view()); }
void TerminalConsole::writeLine(const SjisText& s) {
  output_->write(s.view());
  output_->lineEnd();
}
void TerminalConsole::beep() { output_->bell(); }

SjisText TerminalConsole::readKey() {
  // Keys already buffered return without a wait, which would otherwise miss a pending stop.
  linux_host::stopIfPending();
  output_->flush();
  std::optional<SjisText> key = keys_->next(KeyWait::yes);
  if (!key) throw RunFailure{"Input past end of file"};
  return std::move(*key);
}

SjisText TerminalConsole::pollKey() {
  linux_host::stopIfPending();
  // Flushes a terminal but not redirected output, so a polling loop does not cost a write per
  // poll.
  output_->atKeyPoll();
  std::optional<SjisText> key = keys_->next(KeyWait::no);
  // No value means the input has ended; no key waiting is an empty text, returned below.
  if (!key) throw RunEnd{};
  return std::move(*key);
}

bool TerminalConsole::interactive() const { return interactive_; }
void TerminalConsole::flush() { output_->flush(); }

}  // namespace volra

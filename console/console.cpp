#include "console/console.h"

#include <optional>
#include <utility>

#include "console/console_keys.h"
#include "console/console_output.h"
#include "text/run_stop.h"

namespace volra {

Console::Console(HostTerminal& terminal) : terminal_(terminal) {
  const bool keysFromTerminal = terminal.inputIsTerminal();
  const bool screenIsTerminal = terminal.outputIsTerminal();
  if (!screenIsTerminal) {
    output_ = redirectedOutput(terminal);
  } else {
    output_ = terminal.screenTraits().plainLines ? plainScreenOutput(terminal) : screenOutput(terminal);
  }
  // Redirected input is read from the host at a poll too, which can wait.
  auto showWritten = [this, keysFromTerminal] {
    output_->flush();
    if (!keysFromTerminal) ++waits_;
  };
  keys_ = keysFromTerminal ? terminalKeys(terminal, showWritten) : redirectedKeys(terminal, showWritten);
  interactive_ = keysFromTerminal && screenIsTerminal;
  keysTyped_ = keysFromTerminal;
}

Console::Console(std::unique_ptr<HostTerminal> terminal) : Console(*terminal) { owned_ = std::move(terminal); }

// In this order: the output pushed out, then the unread rest of a file given
// back, and then an owned terminal put back.
Console::~Console() {
  output_.reset();
  keys_.reset();
}

void Console::clearScreen() { output_->clear(); }
void Console::setColour(Colour c) { output_->setColour(c); }
void Console::writeText(const SjisText& s) { output_->write(s.view()); }
void Console::writeLine(const SjisText& s) {
  output_->write(s.view());
  output_->lineEnd();
}
void Console::beep() { output_->bell(); }

SjisText Console::readKey() {
  ++waits_;
  terminal_.stopIfRequested();
  output_->flush();
  std::optional<SjisText> key = keys_->next(KeyWait::yes);
  if (key) return std::move(*key);
  terminal_.stopIfRequested();  // a stop that ended the input (a hang-up) is a stop
  inputEnded_ = true;
  throw RunFailure{"Input past end of file"};
}

SjisText Console::pollKey() {
  terminal_.stopIfRequested();
  output_->atKeyPoll();
  std::optional<SjisText> key = keys_->next(KeyWait::no);
  if (key) return std::move(*key);
  terminal_.stopIfRequested();
  inputEnded_ = true;
  throw RunEnd{};
}

bool Console::interactive() const { return interactive_; }
void Console::flush() { output_->flush(); }

}  // namespace volra

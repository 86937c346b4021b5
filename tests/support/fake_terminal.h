#pragma once
// An in-memory host terminal (console/host_terminal.h) for the console's
// tests: it plays a scripted input and records everything the console did
// to it, so that a test checks the effects.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/host_terminal.h"

namespace volra::testing {

class FakeTerminal final : public HostTerminal {
 public:
  // What the host is: set before the console is made.
  bool keysFromTerminal = false;
  bool screenIsTerminal = false;
  TerminalCharset terminalCharset = TerminalCharset::utf8;
  ScreenTraits traits;
  TerminalSize terminalSize{100, 30};

  // The input, one block for each read, as a pipe or a terminal gives what
  // came at once (a read takes at most its size of a block; the rest is for
  // the next read).  An empty block is a read that finds nothing at once: a
  // wait woken early.  When the blocks run out the input has ended, or with
  // inputEnds false each read waits the time asked for and finds nothing (a
  // wait for ever fails the test instead).
  std::deque<std::string> input;
  bool inputEnds = true;
  // Called at the start of every read, with its number (from 1), so that a
  // test can make something happen while a key is waited for.
  std::function<void(int read)> atRead;

  // News for events(), and a stop request for stopIfRequested (the signal
  // RunStopped reports).  A test moves them on.
  TerminalEvents news;
  std::optional<int> stop;
  // The write of this number (from 1) and every later one fail, as on a full
  // disk: they throw OutputFailure with kFullDisk and write nothing.
  std::optional<int> failFromWrite;
  static constexpr char kFullDisk[] = "No space left on device";

  // What the console did.  `written` is every byte written; `transcript` the
  // same with each setInk marked in braces ("{yellow}", "{normal}") and each
  // write ended by "|", so that a test sees what went out in which push.
  // `writes` counts the writes tried, the failed ones too.
  std::string written;
  std::string transcript;
  int writes = 0;
  std::vector<int> readTimeouts;
  std::size_t givenBack = 0;
  // The restore last set.
  bool restoreMidLine = false;
  std::string restoreLook;
  int restoresSet = 0;
  // What sets the screen up again after a stop, as last given.
  std::string resume;

  bool inputIsTerminal() const override { return keysFromTerminal; }
  bool outputIsTerminal() const override { return screenIsTerminal; }
  TerminalCharset charset() const override { return terminalCharset; }
  const Cp932Converter& cp932() const override;
  ScreenTraits screenTraits() const override { return traits; }
  void write(std::string_view bytes) override;
  TerminalSize size() const override { return terminalSize; }
  void setInk(Ink ink) override;
  void setRestore(bool midLine, std::string_view look) override;
  void setResume(std::string_view bytes) override;
  long read(char* into, std::size_t size, int timeoutMs) override;
  void giveBack(std::size_t count) override { givenBack += count; }
  TerminalEvents events() override { return news; }
  void stopIfRequested() override;
};

}  // namespace volra::testing

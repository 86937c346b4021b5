// The console as a whole over an in-memory host terminal: which kinds of
// output and keys it takes, and its safe points for stop requests.

#include "console/console.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "tests/support/fake_terminal.h"
#include "text/run_stop.h"

namespace volra {
namespace {

using ::volra::testing::FakeTerminal;

constexpr int kSignal = 15;

TEST(Console, IsInteractiveOnlyWithKeysAndScreenBothTerminals) {
  struct Case {
    bool keys;
    bool screen;
    bool interactive;
  };
  for (const Case& c :
       {Case{false, false, false}, Case{true, false, false}, Case{false, true, false}, Case{true, true, true}}) {
    FakeTerminal terminal;
    terminal.keysFromTerminal = c.keys;
    terminal.screenIsTerminal = c.screen;
    const Console console(terminal);
    EXPECT_EQ(console.interactive(), c.interactive) << c.keys << c.screen;
  }
}

// Each side is chosen on its own: a terminal for keys with output to a file
// decodes the keys and writes the file's form, and the reverse.
TEST(Console, EachSideIsChosenOnItsOwn) {
  struct Case {
    bool keys;
    bool screen;
    std::string written;
    std::string key;
  };
  for (const Case& c : {Case{true, false, "A\r\n", "\x1e"}, Case{false, true, "\x1b[0mA\r\n", "\x1b"}}) {
    FakeTerminal terminal;
    terminal.keysFromTerminal = c.keys;
    terminal.screenIsTerminal = c.screen;
    terminal.terminalSize = {0, 0};
    terminal.input = {"\x1b[A"};
    Console console(terminal);
    console.writeLine("A");
    EXPECT_EQ(console.readKey().bytes(), c.key) << c.keys;
    EXPECT_EQ(terminal.written, c.written) << c.keys;
  }
}

FakeTerminal withKeys(bool fromTerminal) {
  FakeTerminal terminal;
  terminal.keysFromTerminal = fromTerminal;
  terminal.input = {"YN"};
  return terminal;
}

// A stop request is seen at every look for a key, keys waiting or not, and
// ends the run with the signal the host gave.
TEST(StopRequest, EndsTheRunAtEveryLookForAKey) {
  for (const bool fromTerminal : {false, true}) {
    FakeTerminal terminal = withKeys(fromTerminal);
    Console console(terminal);
    EXPECT_EQ(console.pollKey().bytes(), "Y");
    terminal.stop = kSignal;
    for (const bool poll : {true, false}) {
      try {
        (void)(poll ? console.pollKey() : console.readKey());
        ADD_FAILURE() << "no stop, keys from a terminal: " << fromTerminal;
      } catch (const RunStopped& stop) {
        EXPECT_EQ(stop.signal, kSignal);
      }
    }
  }
}

// A stop request that comes while a key is waited for ends the wait, and one
// that comes with the end of the input (a terminal hung up) is a stop, not
// the end.
TEST(StopRequest, EndsAWaitForAKey) {
  struct Case {
    const char* what;
    std::deque<std::string> input;
  };
  for (const bool fromTerminal : {false, true}) {
    for (const Case& c : {Case{"woken", {"", "Y"}}, Case{"ended", {}}}) {
      FakeTerminal terminal = withKeys(fromTerminal);
      terminal.input = c.input;
      terminal.atRead = [&terminal](int read) {
        if (read == 1) terminal.stop = kSignal;
      };
      Console console(terminal);
      EXPECT_THROW((void)console.readKey(), RunStopped) << c.what << ", keys from a terminal: " << fromTerminal;
    }
  }
}

}  // namespace
}  // namespace volra

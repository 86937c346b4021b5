// The console's two kinds of keys over an in-memory host terminal: a
// terminal's typed bytes decoded, and redirected input's bytes one a key.

#include "console/console_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "tests/support/fake_terminal.h"
#include "text/run_stop.h"

namespace volra {
namespace {

using ::volra::testing::FakeTerminal;

// ---- Redirected input -----------------------------------------------------

TEST(RedirectedInput, EachKeyIsTheNextByte) {
  FakeTerminal terminal;
  terminal.input = {"Y\x82\xa0\x03\x1b[A"};
  Console console(terminal);
  EXPECT_EQ(console.readKey().bytes(), "Y");
  EXPECT_EQ(console.pollKey().bytes(), "\x82");
  EXPECT_EQ(console.readKey().bytes(), "\xa0");
  EXPECT_EQ(console.pollKey().bytes(), "\x03");
  EXPECT_EQ(console.readKey().bytes(), "\x1b");
  EXPECT_EQ(console.readKey().bytes(), "[");
  EXPECT_EQ(console.pollKey().bytes(), "A");
  EXPECT_THROW((void)console.pollKey(), RunEnd);
}

TEST(RedirectedInput, ReadKeyAtTheEndFails) {
  FakeTerminal terminal;
  Console console(terminal);
  try {
    (void)console.readKey();
    FAIL() << "readKey returned at the end of the input";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.message, "Input past end of file");
  }
}

// The input is read in blocks, each byte waited for (a poll too) and the
// output pushed out before each read; what was read ahead and not taken is
// given back at the end.
TEST(RedirectedInput, IsReadInBlocksAndTheRestGivenBack) {
  FakeTerminal terminal;
  terminal.input = {"Yn", "", "RESTOFIT"};
  {
    Console console(terminal);
    console.writeText("1");
    EXPECT_EQ(console.pollKey().bytes(), "Y");
    console.writeText("2");
    EXPECT_EQ(console.pollKey().bytes(), "n");
    console.writeText("3");
    EXPECT_EQ(console.pollKey().bytes(), "R");  // waited for past a wake
    EXPECT_EQ(console.readKey().bytes(), "E");
    EXPECT_EQ(terminal.transcript, "1|23|");
  }
  EXPECT_EQ(terminal.readTimeouts,
            (std::vector<int>{HostTerminal::kForever, HostTerminal::kForever, HostTerminal::kForever}));
  EXPECT_EQ(terminal.givenBack, 6u);
}

// ---- A terminal -------------------------------------------------------------

FakeTerminal keyboard() {
  FakeTerminal terminal;
  terminal.keysFromTerminal = true;
  return terminal;
}

// The key decoder's wait for the rest of an escape sequence or a character
// holds across reads, and across a wait woken early.
TEST(TerminalKeys, AKeyMayComeInPieces) {
  FakeTerminal terminal = keyboard();
  terminal.input = {"\x1b", "", "[", "A\xe3\x81", "\x82Y"};
  Console console(terminal);
  EXPECT_EQ(console.readKey().bytes(), "\x1e");
  EXPECT_EQ(console.readKey().bytes(), "\x82\xa0");
  EXPECT_EQ(console.readKey().bytes(), "Y");
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_GE(terminal.readTimeouts[i], 0) << i;
    EXPECT_LE(terminal.readTimeouts[i], KeyDecoder::kSequenceDelayMs) << i;
  }
  EXPECT_THROW((void)console.pollKey(), RunEnd);
}

// A poll takes what has come and does not wait; an ESC alone is a key once
// the decoder's delay has passed without more.
TEST(TerminalKeys, PollsDoNotWait) {
  FakeTerminal terminal = keyboard();
  terminal.input = {"N\x1b"};
  terminal.inputEnds = false;
  Console console(terminal);
  EXPECT_EQ(console.pollKey().bytes(), "N");
  EXPECT_EQ(console.pollKey().bytes(), "\x1b");
  EXPECT_EQ(console.pollKey().bytes(), "");
  ASSERT_EQ(terminal.readTimeouts.size(), 3u);
  EXPECT_EQ(terminal.readTimeouts[0], 0);
  EXPECT_GT(terminal.readTimeouts[1], 0);  // the rest of the ESC waited for
  EXPECT_EQ(terminal.readTimeouts[2], 0);
}

// A terminal that hangs up ends the input, also in the middle of a key.
TEST(TerminalKeys, AHangUpEndsTheInput) {
  FakeTerminal terminal = keyboard();
  terminal.input = {"\xe3\x81"};
  Console console(terminal);
  EXPECT_THROW((void)console.readKey(), RunFailure);
  EXPECT_THROW((void)console.pollKey(), RunEnd);
}

}  // namespace
}  // namespace volra

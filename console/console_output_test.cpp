// The console's two kinds of output over an in-memory host terminal: the
// redirected form, and a screen of either kind of ScreenTraits.  The real
// terminals are tried by each platform's own tests.

#include "console/console_output.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/sjis.h"
#include "text/run_stop.h"

namespace volra {
namespace {

using ::volra::testing::FakeTerminal;
using ::volra::testing::sjis;

constexpr char kWholeScreen[] =
    "\x1b"
    "7\x1b[r\x1b"
    "8";
constexpr char kDefaultLook[] = "\x1b[0m\x1b[?25h";

// A scrolling region of the rows above the last of a terminal of `rows`,
// with the cursor moved into it first.
std::string regionFor(int rows) {
  return "\x1b"
         "D\x1b[A\x1b"
         "7\x1b[1;" +
         std::to_string(rows - 1) +
         "r\x1b"
         "8";
}

// ---- Redirected output ----------------------------------------------------

TEST(RedirectedOutput, IsTheExactBytesWithEveryLineEndAsCrLf) {
  FakeTerminal terminal;
  {
    Console console(terminal);
    console.clearScreen();
    console.setColour(Colour::yellow);
    console.writeText("A\rB\nC\r\n");
    console.writeLine(sjis("ｱあ認識名"));
    console.beep();
    console.writeText("\x1d\x0c\t\x1b[A");
    console.setColour(Colour::white);
    console.writeLine("");
    EXPECT_FALSE(console.interactive());
  }
  EXPECT_EQ(terminal.written, "A\r\nB\r\nC\r\n\r\n" + sjis("ｱあ認識名") + "\r\n\x07\x1d\x0c\t\x1b[A\r\n");
  EXPECT_EQ(terminal.restoresSet, 0);  // nothing to put back on a file
}

// A CR or LF at every offset of writes longer than a word, beside a TAB and
// a double-byte character, and a CR ending one write before an LF starting
// the next: each is a line end of its own.
TEST(RedirectedOutput, EveryCrAndLfAtAnyOffsetBecomesCrLf) {
  FakeTerminal terminal;
  std::string expected;
  {
    Console console(terminal);
    for (const char end : {'\r', '\n'}) {
      for (std::size_t at = 0; at < 19; ++at) {
        std::string text = "AB\tCDEFG\x83\x5CHIJKLMNOP";
        text[at] = end;
        console.writeText(text);
        expected += text.substr(0, at) + "\r\n" + text.substr(at + 1);
      }
    }
    console.writeText("A\r");
    console.writeText("\nB\n\r");
    console.writeText("");
    console.writeText("\r\n");
    expected += "A\r\n\r\nB\r\n\r\n\r\n\r\n";
  }
  EXPECT_EQ(terminal.written, expected);
}

TEST(RedirectedOutput, IsFlushedBeforeAKeyIsRead) {
  FakeTerminal terminal;
  terminal.input = {"N"};
  Console console(terminal);
  console.writeText("Rename ?( Y/N/ESC ) :Y\x1d");
  EXPECT_EQ(console.readKey().bytes(), "N");
  EXPECT_EQ(terminal.written, "Rename ?( Y/N/ESC ) :Y\x1d");
}

TEST(RedirectedOutput, IsFlushedBeforeAPollReadsTheInput) {
  FakeTerminal terminal;
  terminal.input = {"N"};
  Console console(terminal);
  console.writeLine("92/10/05 12:34:56 RECV FOO.LZH");
  EXPECT_EQ(console.pollKey().bytes(), "N");
  EXPECT_EQ(terminal.written, "92/10/05 12:34:56 RECV FOO.LZH\r\n");
}

// A key already read ahead is taken without a write: a run on redirected
// input and output pushes its output out only when the input must be read.
TEST(RedirectedOutput, IsNotPushedOutForAKeyReadAhead) {
  FakeTerminal terminal;
  terminal.input = {"NY"};
  Console console(terminal);
  console.writeLine("one");
  EXPECT_EQ(console.pollKey().bytes(), "N");
  console.writeLine("two");
  EXPECT_EQ(console.pollKey().bytes(), "Y");
  EXPECT_EQ(terminal.written, "one\r\n");
  EXPECT_THROW((void)console.pollKey(), RunEnd);
  EXPECT_EQ(terminal.written, "one\r\ntwo\r\n");
}

// A long run's output goes in blocks of some kilobytes, not all at the end
// and not line by line.
TEST(RedirectedOutput, IsPushedOutInBlocks) {
  FakeTerminal terminal;
  Console console(terminal);
  const std::string line(99, 'x');
  for (int i = 0; i < 100; ++i) console.writeLine(line);
  EXPECT_EQ(terminal.writes, 1);
  EXPECT_EQ(terminal.written.size(), 8280u);  // the first 81 lines and the 82nd one's text
  console.flush();
  EXPECT_EQ(terminal.writes, 2);
  EXPECT_EQ(terminal.written.size(), 10100u);
}

// ---- A screen ---------------------------------------------------------------

struct ScreenCase {
  const char* name;
  ScreenTraits traits;
  // What the console writes first, and the look it gives the host to put back.
  std::string start;
  std::string look;
  // What the host is given to set the screen up again after a stop.
  std::string resume;
  // The cursor's way home from the window's last row on a terminal of 10 rows.
  std::string home;
};

// A terminal, which takes colour sequences and keeps its last row out of the
// window, and a console screen, which does neither.
const ScreenCase kScreens[] = {
    {"Terminal", ScreenTraits{.colourSequences = true, .lastRowKeptOut = true}, "\x1b[0m" + regionFor(10),
     std::string(kWholeScreen) + kDefaultLook, regionFor(10), "\x1b[8A\r"},
    {"Console", ScreenTraits{.colourSequences = false, .lastRowKeptOut = false}, "", "", "", "\x1b[9A\r"},
};

FakeTerminal screenOf(const ScreenCase& c) {
  FakeTerminal terminal;
  terminal.screenIsTerminal = true;
  terminal.traits = c.traits;
  terminal.terminalSize = {100, 10};
  return terminal;
}

TEST(Screen, WindowIsTheTerminalsRowsButALastRowKeptOut) {
  for (const ScreenCase& c : kScreens) {
    FakeTerminal terminal = screenOf(c);
    {
      Console console(terminal);
      console.writeText(std::string(12, '\r') + "\x0b");
      console.flush();
      std::string expected = c.start;
      for (int i = 0; i < 12; ++i) expected += "\r\n";
      EXPECT_EQ(terminal.written, expected + c.home) << c.name;
      EXPECT_EQ(terminal.restoreLook, c.look) << c.name;
      EXPECT_EQ(terminal.resume, c.resume) << c.name;
      EXPECT_FALSE(terminal.restoreMidLine) << c.name;
    }
    EXPECT_FALSE(terminal.restoreMidLine) << c.name;
  }
}

// Colours go in the text where the screen takes their sequences; otherwise
// what was written in the old colour is pushed out first and the host sets
// the new one.
TEST(Screen, ColoursAreSequencesOrTheHostsOwn) {
  const std::string expected[] = {"\x1b[0m" + regionFor(10) + "Rename\x1b[33m ?\x1b[D\x1b[39m:|",
                                  "Rename|{yellow} ?\x1b[D|{normal}:|"};
  for (std::size_t i = 0; i < std::size(kScreens); ++i) {
    FakeTerminal terminal = screenOf(kScreens[i]);
    {
      Console console(terminal);
      console.writeText("Rename");
      console.setColour(Colour::yellow);
      console.writeText(" ?\x1d");
      console.setColour(Colour::white);
      console.writeText(":");
    }
    EXPECT_EQ(terminal.transcript, expected[i]) << kScreens[i].name;
  }
}

// The host is told after each push whether the cursor was left away from
// column 1, so that putting the terminal back starts a fresh line then.
TEST(Screen, RestoreFollowsTheCursorsColumn) {
  FakeTerminal terminal = screenOf(kScreens[0]);
  Console console(terminal);
  console.writeText("Rename ?( Y/N/ESC ) :Y\x1d");
  EXPECT_FALSE(terminal.restoreMidLine);  // not pushed out yet
  console.flush();
  EXPECT_TRUE(terminal.restoreMidLine);
  console.writeLine("");
  EXPECT_FALSE(terminal.restoreMidLine);
  console.writeText(std::string(80, 'x'));  // a full row: the cursor wraps to column 1
  console.flush();
  EXPECT_FALSE(terminal.restoreMidLine);
}

TEST(Screen, ShownAtEveryLineEndClearAndPollButNotWithinALine) {
  FakeTerminal terminal = screenOf(kScreens[1]);
  terminal.keysFromTerminal = true;
  terminal.inputEnds = false;
  Console console(terminal);
  console.writeText("Table");
  console.beep();
  EXPECT_EQ(terminal.writes, 0);
  console.writeLine("file");
  EXPECT_EQ(terminal.transcript,
            "Table\x07"
            "file\r\n|");
  console.writeText("92/10/05\r12:34");
  console.writeText("56");
  console.clearScreen();
  console.writeText("Y");
  EXPECT_EQ(console.pollKey().bytes(), "");
  EXPECT_EQ(terminal.transcript,
            "Table\x07"
            "file\r\n|92/10/05\r\n12:34|56\x1b[H\x1b[2J|Y|");
}

// A resize is followed at the next write: a new region for the terminal's
// rows, and on a terminal now narrower than the window the cursor's row
// shown again on lines of its own.
TEST(Screen, ResizeIsFollowed) {
  FakeTerminal terminal = screenOf(kScreens[0]);
  terminal.terminalSize = {100, 25};
  Console console(terminal);
  console.writeText(std::string(70, 'A'));
  console.flush();
  terminal.written.clear();
  terminal.terminalSize = {60, 20};
  ++terminal.news.resizes;
  console.writeText("B");
  console.flush();
  EXPECT_EQ(terminal.written, std::string(kWholeScreen) + regionFor(20) + "\r\n\x1b[39m" + std::string(59, 'A') +
                                  "\r\n" + std::string(11, 'A') + "B");
}

// After a continue the screen is set up again and the cursor's row shown
// again, in its colours, on a fresh line: others may have written meanwhile.
TEST(Screen, ContinueShowsTheCursorsRowAgain) {
  FakeTerminal terminal = screenOf(kScreens[0]);
  Console console(terminal);
  console.setColour(Colour::yellow);
  console.writeText(":Y\x1d");
  console.flush();
  terminal.written.clear();
  ++terminal.news.continues;
  console.flush();
  EXPECT_EQ(terminal.written, std::string(kWholeScreen) + regionFor(10) + "\r\n\x1b[33m:Y\x1b[2G");
  EXPECT_TRUE(terminal.restoreMidLine);
}

}  // namespace
}  // namespace volra

#include "app/table_scan.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"
#include "tests/support/sjis.h"
#include "text/run_stop.h"

namespace volra::testing {
namespace {

struct GateCase {
  const char* line;
  bool passes;
};

TEST(LineGate, ReadsBytesOneToTwoNineAndTwelve) {
  const GateCase cases[] = {
      {"92/10/05 12:34:56 RECV FOO.LZH", true},
      {"00/01/01 00:00:00 X", true},
      {"88-01-01-00-00-00", true},
      {"99/12/31 23:59:59", true},
      {"92/10/05 92-10-05 12:34:56 RECV FOO.LZH", true},   // byte 12 is "-"
      {"92/10/05 92/10/05 12:34:56 RECV FOO.LZH", false},  // byte 12 is "/"
      {"87/10/05 12:34:56 RECV FOO.LZH", false},
      {"XX/10/05 12:34:56 RECV FOO.LZH", false},
      {"|8/10/05 12:34:56", true},  // found inside the gate text
      {"9|/10/05 12:34:56", true},
      {"X|/10/05 12:34:56", false},              // found, but at position 2
      {"|0/10/05 12:34:56 RECV FOO.LZH", true},  // first found at position 3, the first that passes
      {"0|/10/05 12:34:56", true},               // first found at position 5
      {"19/10/05 12:34:56", false},              // not in the gate text
      {"||/10/05 12:34:56", false},
      {"92/10/05_12:34:56", false},
      {"92/10/05 12/34:56", false},
      {"92/10/05 12", false},  // shorter than 12 bytes
      {"92/10/05 12:", true},
  };
  for (const GateCase& c : cases) {
    EXPECT_EQ(passesLineGate(SjisText(c.line)), c.passes) << c.line;
  }
}

class TableScanTest : public ::testing::Test {
 protected:
  // The scan runs with both files open, as start-up leaves them.
  TableScanTest() {
    files.addFile("MIXTURE");
    files.openLog("VOLRA105.ERR");
    files.openTable("MIXTURE");
  }
  void scan(Modes modes) {
    try {
      tableScan(console, files, modes);
    } catch (const RunEnd&) {
      ended = true;
    }
  }
  // The table file's lines; the table is opened again to read them.
  void table(std::initializer_list<std::string> lines) {
    for (const auto& line : lines) files.tableLines.push_back(SjisText(sjis(line)));
    (void)files.openTable("MIXTURE");
  }

  FakeConsole console;
  FakeFiles files;
  bool ended = false;
};

TEST_F(TableScanTest, MixtureRecordRenamesItsDownloadFile) {
  console.inputEnds = false;
  files.addFile("X2A05123.456", "data");
  table({"92/10/05 12:34:56 RECV foo.lzh"});
  scan({.nonStop = true, .mixtureMode = true});
  EXPECT_EQ(console.output, sjis("92/10/05 12:34:56 RECV foo.lzh\r\nconv. : X2A05123.456 → FOO.LZH\r\n\x07"));
  ASSERT_EQ(files.renames.size(), 1u);
  EXPECT_EQ(files.renames[0], std::make_pair(std::string("X2A05123.456"), std::string("FOO.LZH")));
  EXPECT_EQ(files.contents("FOO.LZH"), "data");
}

TEST_F(TableScanTest, TableLayoutHasOneMoreLeadingWord) {
  console.inputEnds = false;
  files.addFile("X2A05123.456");
  table({"92/10/05 92-10-05 12:34:56 RECV FOO.LZH"});
  scan({.nonStop = true});
  ASSERT_EQ(files.renames.size(), 1u);
  EXPECT_EQ(files.renames[0].second, "FOO.LZH");
}

TEST_F(TableScanTest, NameWordWithoutDotIsJoinedToTheNextWord) {
  console.inputEnds = false;
  files.addFile("X2A05123.456");
  table({"92/10/05 12:34:56 RECV FOO .LZH"});
  scan({.nonStop = true, .mixtureMode = true});
  ASSERT_EQ(files.renames.size(), 1u);
  EXPECT_EQ(files.renames[0].second, "FOO.LZH");
}

TEST_F(TableScanTest, UngatedLinesAreSkippedButStillPolled) {
  table({"XX/10/05 12:34:56 RECV FOO.LZH", "87/10/05 12:34:56 RECV FOO.LZH"});
  console.keys = {SjisText("\x1b"), SjisText("N"), SjisText("a")};
  scan({.mixtureMode = true});
  EXPECT_EQ(console.output, "\r\nQuit ?( Y/N ) :Y\x1dN\r\n");  // ESC, N, then "a" discarded
  EXPECT_TRUE(console.keys.empty());
  EXPECT_TRUE(files.renames.empty());
}

TEST_F(TableScanTest, EmptyLineIsNotPolled) {
  console.inputEnds = false;
  table({"", ""});
  console.keys = {SjisText("\x1b")};
  scan({});
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(console.keys.size(), 1u);
}

TEST_F(TableScanTest, EscapeAndYesEndsTheRun) {
  files.addFile("X2A05123.456");
  table({"XX", "92/10/05 12:34:56 RECV FOO.LZH"});
  console.keys = {SjisText("\x1b"), SjisText("Y")};
  scan({.nonStop = true, .mixtureMode = true});
  EXPECT_TRUE(ended);
  EXPECT_TRUE(files.renames.empty());
  EXPECT_EQ(files.readTableLine(), SjisText("92/10/05 12:34:56 RECV FOO.LZH")) << "the line after is left unread";
}

TEST_F(TableScanTest, EndOfRedirectedInputEndsTheRunAtThePoll) {
  files.addFile("X2A05123.456");
  files.addFile("X2A05123.457");
  table({"92/10/05 12:34:56 RECV FOO.LZH", "92/10/05 12:34:57 RECV BAR.LZH"});
  scan({.nonStop = true, .mixtureMode = true});
  EXPECT_TRUE(ended);
  EXPECT_EQ(files.renames.size(), 1u);
}

TEST_F(TableScanTest, ExtensionOutsideTheListIsEchoedWithoutAJob) {
  console.inputEnds = false;
  files.addFile("X2A05123.456");
  table({"92/10/05 12:34:56 RECV FOO.DOC"});
  scan({.nonStop = true, .mixtureMode = true});
  EXPECT_EQ(console.output, "92/10/05 12:34:56 RECV FOO.DOC\r\n");
  EXPECT_TRUE(files.renames.empty());
  EXPECT_TRUE(files.logged.empty());
}

// A short record must not take the name of the record before it, and a record
// without a name word names no file.
TEST_F(TableScanTest, ShortLineReadsNoStaleWordsAndRunsNoJob) {
  console.inputEnds = false;
  files.addFile("X2A05123.456");
  files.addFile("X2A05123.457");
  table({"92/10/05 12:34:56 RECV FOO.DOC", "92/10/05 12:34:57 LOGOUT"});
  scan({.nonStop = true, .mixtureMode = true});
  EXPECT_EQ(console.output, "92/10/05 12:34:56 RECV FOO.DOC\r\n92/10/05 12:34:57 LOGOUT\r\n");
  EXPECT_TRUE(files.renames.empty());
  EXPECT_TRUE(files.logged.empty());
}

// Each line's slots past its own words are empty, whichever lines came
// before: here a stale next word would make the second name "LZHFILE.DOC",
// and a stale name word would give the third line a job.
TEST_F(TableScanTest, EachShorterLineEmptiesTheSlotsOfTheLongerOneBefore) {
  console.inputEnds = false;
  files.addFile("X2A05123.457");
  files.addFile("X2A05123.458");
  table({"92/10/05 12:34:56 RECV FOO .DOC", "92/10/05 12:34:57 RECV LZHFILE", "92/10/05 12:34:58 LOGOUT"});
  scan({.nonStop = true, .mixtureMode = true});
  ASSERT_EQ(files.renames.size(), 1u);
  EXPECT_EQ(files.renames[0], std::make_pair(std::string("X2A05123.457"), std::string("LZHFILE.LZH")));
}

TEST_F(TableScanTest, WordsPastTheSixteenthAreIgnored) {
  console.inputEnds = false;
  files.addFile("X2A05123.456");
  files.addFile("X2A05123.457");
  // The first line has 20 words; the second reads its slots afresh.
  table({"92/10/05 12:34:56 RECV FOO.LZH 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", "92/10/05 12:34:57 RECV BAR"});
  scan({.nonStop = true, .mixtureMode = true});
  ASSERT_EQ(files.renames.size(), 1u);
  EXPECT_EQ(files.renames[0].second, "FOO.LZH");
}

TEST_F(TableScanTest, ReverseModeRunsTheReverseJob) {
  console.inputEnds = false;
  files.addFile("FOO.LZH");
  table({"92/10/05 12:34:56 RECV FOO.LZH"});
  scan({.nonStop = true, .reverse = true, .mixtureMode = true});
  ASSERT_EQ(files.renames.size(), 1u);
  EXPECT_EQ(files.renames[0], std::make_pair(std::string("FOO.LZH"), std::string("X2A05123.456")));
}

}  // namespace
}  // namespace volra::testing

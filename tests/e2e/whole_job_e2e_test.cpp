// Whole runs over a table file: the screen, the files afterwards and the error
// log, byte for byte.  Keys come from standard input, one byte each; every
// non-empty line's key poll takes a byte too, and a poll at the end of the
// input ends the run normally.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>

#include "tests/e2e/e2e_support.h"
#include "tests/support/run_volra.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

constexpr char kErrorLog[] = "VOLRA105.ERR";
constexpr char kRecord[] = "92/10/05 12:34:56 RECV FOO.LZH";

// Table files and the error log have the same form as the screen: Shift-JIS
// lines ended by CR LF.
std::string crlf(std::initializer_list<std::string> lines) { return screenLines(lines); }

std::string header(const std::string& table = "MIXTURE") {
  return bannerScreen() + screenLines({"Tablefile : " + table});
}

std::string promptFor(const std::string& source, const std::string& target, const std::string& recognised) {
  return screenLines({"認識名 : " + recognised, "変換   : " + source + " → " + target}) +
         sjis("Rename ?( Y/N/ESC ) :Y\x1d");
}

std::string declined(const std::string& source, const std::string& target) {
  return screenLines({"変換しませんでした       : " + source + "→" + target});
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WholeJob, TypicalRecordRenamedAfterEnter) {
  TempDir dir;
  dir.write("MIXTURE", crlf({kRecord}));
  dir.write("X2A05123.456", "lzh data");
  const RunResult run = runVolra(dir.path(), {}, "\rx");
  EXPECT_EQ(run.output, header() + screenLines({kRecord}) + promptFor("X2A05123.456", "FOO.LZH", "FOO.LZH") + "\r\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dir.list(), sorted({"FOO.LZH", "MIXTURE", kErrorLog}));
  EXPECT_EQ(dir.read("FOO.LZH"), "lzh data");
  EXPECT_EQ(dir.read(kErrorLog), "");
}

struct AnswerCase {
  const char* name;
  std::string input;   // the prompt's key(s), then one byte for the poll
  std::string screen;  // after the prompt
  bool renamed;
  std::string log;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class PromptAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(PromptAnswers, DecideTheRename) {
  const AnswerCase& c = GetParam();
  TempDir dir;
  dir.write("MIXTURE", crlf({kRecord}));
  dir.write("x2a05123.456", "");
  const RunResult run = runVolra(dir.path(), {}, c.input);
  EXPECT_EQ(run.output, header() + screenLines({kRecord}) + promptFor("X2A05123.456", "FOO.LZH", "FOO.LZH") + c.screen);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dir.list(), sorted({c.renamed ? "FOO.LZH" : "x2a05123.456", "MIXTURE", kErrorLog}));
  EXPECT_EQ(dir.read(kErrorLog), c.log);
}

const std::string kQuitPrompt = sjis("\r\nQuit ?( Y/N ) :Y\x1d");

INSTANTIATE_TEST_SUITE_P(
    Keys, PromptAnswers,
    ::testing::Values(AnswerCase{"UpperY", "Yx", "Y\x07", true, ""}, AnswerCase{"Enter", "\rx", "\r\n", true, ""},
                      AnswerCase{"EscapeThenYes", "\x1bY", kQuitPrompt + "Y\x07\r\n", false, ""},
                      AnswerCase{"EscapeThenEnter", "\x1b\r", kQuitPrompt + "\x07", false, ""},
                      AnswerCase{"EscapeThenNo", "\x1bNx", kQuitPrompt + "N\r\n", false, ""},
                      AnswerCase{"LowerN", "nx", "n\r\n" + declined("X2A05123.456", "FOO.LZH"), false,
                                 crlf({"No conv. : X2A05123.456→FOO.LZH"})},
                      AnswerCase{"LowerY", "yx", "y\r\n" + declined("X2A05123.456", "FOO.LZH"), false,
                                 crlf({"No conv. : X2A05123.456→FOO.LZH"})},
                      // Redirected input gives one byte a key: the lead byte of "あ" is the
                      // answer and its second byte goes to the poll after the line.
                      AnswerCase{"DoubleByteCharacter", sjis("あ"), "\x82\r\n" + declined("X2A05123.456", "FOO.LZH"),
                                 false, crlf({"No conv. : X2A05123.456→FOO.LZH"})}),
    [](const ::testing::TestParamInfo<AnswerCase>& testCase) { return std::string(testCase.param.name); });

TEST(WholeJob, NonStopClashMissingFileAndSkippedLines) {
  TempDir dir;
  dir.write("LOG.TXT", crlf({
                           "XX/10/05 12:34:56 RECV SKIP.LZH",
                           "87/10/05 12:34:56 RECV SKIP.LZH",
                           "",
                           "92/10/05 12:34:56 RECV FOO.LZH",
                           "92/10/05 12:34:57 RECV foo.lzh",
                           "92/10/05 12:34:58 RECV GONE.LZH",
                           "92/10/05 12:34:59 RECV NOTE.DOC",
                           "92/10/05 12:35:00 LOGOUT",
                       }));
  dir.write("X2A05123.456", "first");
  dir.write("X2A05123.457", "second");
  dir.write("X2A05123.459", "doc");
  dir.write("X2A05123.500", "short");
  const RunResult run = runVolra(dir.path(), {"-N", "-M", "log.txt"}, std::string(20, 'x'));
  EXPECT_EQ(run.output, header("LOG.TXT") +
                            screenLines({
                                "92/10/05 12:34:56 RECV FOO.LZH",
                                "conv. : X2A05123.456 → FOO.LZH",
                            }) +
                            "\x07" +
                            screenLines({
                                "92/10/05 12:34:57 RECV foo.lzh",
                                "Find a same filename . ",
                                "conv. : X2A05123.457 → FOO.000",
                            }) +
                            "\x07" +
                            screenLines({
                                "92/10/05 12:34:58 RECV GONE.LZH",
                                "92/10/05 12:34:59 RECV NOTE.DOC",
                                "92/10/05 12:35:00 LOGOUT",
                            }));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dir.list(), sorted({"FOO.000", "FOO.LZH", "LOG.TXT", kErrorLog, "X2A05123.459", "X2A05123.500"}));
  EXPECT_EQ(dir.read("FOO.LZH"), "first");
  EXPECT_EQ(dir.read("FOO.000"), "second");
  EXPECT_EQ(dir.read(kErrorLog), crlf({"JOB1/No file : X2A05123.458"}));
}

// True when the host volra runs on takes α and Α for one letter: wine looks
// names up ignoring case by tables of its own, Greek included, as Windows
// does; volra on Linux goes by the file system, which may fold case too.
bool hostFoldsGreek(const TempDir& dir) {
  if (!volraEmulator().empty()) return true;
  dir.write("Î±.probe", "");  // α
  const bool folds = dir.exists("Î.probe");
  std::remove((dir / "Î±.probe").c_str());
  return folds;
}

// Α and α are two DOS names.  Where the host folds Greek case, Α.TXT is
// taken by α.TXT: the host refuses that rename, and the record is decided
// afresh on the directory as it is now.  In non-stop mode the line of a
// rename is shown before it is made, so the refused one stays on the screen.
TEST(WholeJob, NonStopNameTheHostHoldsUnderAnotherCase) {
  TempDir dir;
  dir.write("MIXTURE",
            crlf({"92/10/05 12:34:01 RECV α.TXT", "92/10/05 12:34:02 RECV Α.TXT", "92/10/05 12:34:03 RECV LAST.LZH"}));
  const bool folds = hostFoldsGreek(dir);
  dir.write("X2A05123.401", "small");
  dir.write("X2A05123.402", "capital");
  dir.write("X2A05123.403", "last");
  const RunResult run = runVolra(dir.path(), {"-N"}, "xxx");
  const std::string second =
      screenLines({"92/10/05 12:34:02 RECV Α.TXT", "conv. : X2A05123.402 → Α.TXT"}) + "\x07" +
      (folds ? screenLines({"Find a same filename . ", "conv. : X2A05123.402 → Α.000"}) + "\x07" : std::string());
  EXPECT_EQ(run.output,
            header() + screenLines({"92/10/05 12:34:01 RECV α.TXT", "conv. : X2A05123.401 → α.TXT"}) + "\x07" + second +
                screenLines({"92/10/05 12:34:03 RECV LAST.LZH", "conv. : X2A05123.403 → LAST.LZH"}) + "\x07");
  EXPECT_EQ(run.exitCode, 0);
  const std::string capital = folds ? "Α.000" : "Α.TXT";
  EXPECT_EQ(dir.list(), sorted({"LAST.LZH", "MIXTURE", kErrorLog, capital, "α.TXT"}));
  EXPECT_EQ(dir.read("α.TXT"), "small");
  EXPECT_EQ(dir.read(capital), "capital");
  EXPECT_EQ(dir.read(kErrorLog), "");
}

TEST(WholeJob, TableLayoutAndItsGate) {
  TempDir dir;
  dir.write("LOG.TXT", crlf({
                           "92/10/05 92-10-05 12:34:56 RECV FOO.LZH",  // byte 12 is "-": a record
                           "92/10/05 92/10/05 12:34:57 RECV BAR.LZH",  // byte 12 is "/": skipped
                       }));
  dir.write("X2A05123.456", "");
  dir.write("X2A05123.457", "");
  const RunResult run = runVolra(dir.path(), {"LOG.TXT", "/N"}, "xx");
  EXPECT_EQ(run.output, header("LOG.TXT") +
                            screenLines({
                                "92/10/05 92-10-05 12:34:56 RECV FOO.LZH",
                                "conv. : X2A05123.456 → FOO.LZH",
                            }) +
                            "\x07");
  EXPECT_EQ(dir.list(), sorted({"FOO.LZH", "LOG.TXT", kErrorLog, "X2A05123.457"}));
}

TEST(WholeJob, NamedTableIsReadInMixtureLayoutOnlyWithM) {
  // In the table layout the name word of this line is "NOTES.DOC", outside
  // the extension list; in the mixture layout it is "FOO.LZH".
  const std::string line = "92/10/05 12:34:56 RECV FOO.LZH NOTES.DOC";
  for (const bool mixture : {false, true}) {
    TempDir dir;
    dir.write("LOG.TXT", crlf({line}));
    dir.write("X2A05123.456", "");
    std::vector<std::string> args = {"-N", "LOG.TXT"};
    if (mixture) args.push_back("-M");
    const RunResult run = runVolra(dir.path(), args, "x");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.exists("FOO.LZH"), mixture);
    EXPECT_EQ(dir.exists("X2A05123.456"), !mixture);
  }
}

TEST(WholeJob, ReverseRenamesBackAndSkipsATakenDownloadName) {
  TempDir dir;
  dir.write("MIXTURE", crlf({"92/10/05 12:34:56 RECV FOO.LZH", "92/10/05 12:34:57 RECV BAR.LZH",
                             "92/10/05 12:34:58 RECV NONE.LZH"}));
  dir.write("foo.lzh", "foo");
  dir.write("BAR.LZH", "bar");
  dir.write("X2A05123.457", "taken");
  const RunResult run = runVolra(dir.path(), {"-R", "-N"}, "xxx");
  EXPECT_EQ(run.output, header() + screenLines({"92/10/05 12:34:56 RECV FOO.LZH", "conv. : FOO.LZH → X2A05123.456"}) +
                            "\x07" +
                            screenLines({"92/10/05 12:34:57 RECV BAR.LZH", "92/10/05 12:34:58 RECV NONE.LZH"}));
  EXPECT_EQ(dir.list(), sorted({"BAR.LZH", "MIXTURE", kErrorLog, "X2A05123.456", "X2A05123.457"}));
  EXPECT_EQ(dir.read("X2A05123.456"), "foo");
  EXPECT_EQ(dir.read("X2A05123.457"), "taken");
  EXPECT_EQ(dir.read(kErrorLog), crlf({"JOB2/No file : NONE.LZH"}));
}

TEST(WholeJob, EmptyTablesYieldNoLine) {
  for (const std::string& table : {std::string(), std::string("\x1a") + crlf({kRecord})}) {
    TempDir dir;
    dir.write("MIXTURE", table);
    dir.write("X2A05123.456", "");
    const RunResult run = runVolra(dir.path(), {"-N"}, "x");
    EXPECT_EQ(run.output, header());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(dir.exists("X2A05123.456"));
  }
}

TEST(WholeJob, AppendsToTheErrorLogOverItsEndOfFileMark) {
  TempDir dir;
  dir.write("MIXTURE", crlf({kRecord}));
  dir.write(kErrorLog, "old line\r\n\x1a");
  const RunResult run = runVolra(dir.path(), {"-N"}, "x");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dir.read(kErrorLog), "old line\r\n" + crlf({"JOB1/No file : X2A05123.456"}));
}

// A refused name ends the run where it is met; what was logged stays.
TEST(WholeJob, FailureInTheMiddleKeepsEarlierLogLines) {
  TempDir dir;
  dir.write("MIXTURE", crlf({"92/10/05 12:34:56 RECV GONE.LZH", "92/10/05 12:34:57 RECV [FOO].LZH",
                             "92/10/05 12:34:58 RECV LATER.LZH"}));
  dir.write("X2A05123.457", "");
  dir.write("X2A05123.458", "");
  const RunResult run = runVolra(dir.path(), {"-N"}, "xxx");
  EXPECT_EQ(run.output, header() + screenLines({"92/10/05 12:34:56 RECV GONE.LZH", "92/10/05 12:34:57 RECV [FOO].LZH",
                                                "", "Bad file name"}));
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(dir.read(kErrorLog), crlf({"JOB1/No file : X2A05123.456"}));
  EXPECT_TRUE(dir.exists("X2A05123.457"));
  EXPECT_TRUE(dir.exists("X2A05123.458"));
}

// Forward then reverse on the same table brings every download name back.
TEST(WholeJob, RoundTripRestoresEveryDownloadName) {
  TempDir dir;
  dir.write("MIXTURE",
            crlf({"92/10/05 12:34:56 RECV A.LZH", "92/11/05 12:34:56 RECV B.ZIP", "93/01/31 23:59:07 SEND ＡＢ.TXT"}));
  const std::map<std::string, std::string> downloads = {
      {"X2A05123.456", "a"}, {"X2B05123.456", "b"}, {"X3131235.907", "c"}};
  for (const auto& [name, data] : downloads) dir.write(name, data);
  ASSERT_EQ(runVolra(dir.path(), {"-N"}, "xxx").exitCode, 0);
  EXPECT_EQ(dir.list(), sorted({"A.LZH", "B.ZIP", "MIXTURE", kErrorLog, "ＡＢ.TXT"}));
  ASSERT_EQ(runVolra(dir.path(), {"-N", "-R"}, "xxx").exitCode, 0);
  for (const auto& [name, data] : downloads) EXPECT_EQ(dir.read(name), data) << name;
  EXPECT_EQ(dir.list().size(), 5u);
  EXPECT_EQ(dir.read(kErrorLog), "");
}

// With clashes the reverse run can only bring back the file that kept the
// recognised name; the numbered ones stay, and nothing is lost either way.
TEST(WholeJob, RoundTripWithClashesLosesNothing) {
  TempDir dir;
  dir.write("MIXTURE", crlf({"92/10/05 12:34:56 RECV FOO.LZH", "92/10/05 12:34:57 RECV FOO.LZH"}));
  dir.write("X2A05123.456", "first");
  dir.write("X2A05123.457", "second");
  ASSERT_EQ(runVolra(dir.path(), {"-N"}, "xx").exitCode, 0);
  EXPECT_EQ(dir.list(), sorted({"FOO.000", "FOO.LZH", "MIXTURE", kErrorLog}));
  ASSERT_EQ(runVolra(dir.path(), {"-N", "-R"}, "xx").exitCode, 0);
  // The first record takes FOO.LZH back; the second finds FOO.LZH gone.
  EXPECT_EQ(dir.list(), sorted({"FOO.000", "MIXTURE", kErrorLog, "X2A05123.456"}));
  EXPECT_EQ(dir.read("X2A05123.456"), "first");
  EXPECT_EQ(dir.read("FOO.000"), "second");
  EXPECT_EQ(dir.read(kErrorLog), crlf({"JOB2/No file : FOO.LZH"}));
}

}  // namespace
}  // namespace volra::testing

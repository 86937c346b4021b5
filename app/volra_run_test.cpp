#include "app/volra_run.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/failure_ending.h"
#include "console/console.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/fakes.h"
#include "tests/support/sjis.h"
#include "text/run_stop.h"

namespace volra::testing {
namespace {

struct EndCase {
  const char* name;
  const char* tail;
  std::vector<std::string> keys;
  int exitCode;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class RunEndsTest : public ::testing::TestWithParam<EndCase> {};

// Whichever way a run ends, the files are closed exactly once and the console
// is left in the normal colour.
TEST_P(RunEndsTest, ClosesTheFilesOnce) {
  const EndCase& c = GetParam();
  FakeConsole console;
  FakeFiles files;
  files.addFile("MIXTURE");
  files.addFile("X2A05123.456", "download");
  files.tableLines.push_back(SjisText("92/10/05 12:34:56 RECV FOO.LZH"));
  for (const std::string& key : c.keys) console.keys.push_back(SjisText(key));
  CommandLine commandLine;
  commandLine.tail = SjisText(c.tail);
  EXPECT_EQ(runVolra(console, files, commandLine), c.exitCode);
  EXPECT_EQ(files.closeCount, 1);
  EXPECT_EQ(console.colour, Colour::white);
}

INSTANTIATE_TEST_SUITE_P(Ends, RunEndsTest,
                         ::testing::Values(EndCase{"TableEnd", "-N", {"x"}, kExitNormal},
                                           EndCase{"Usage", "-H", {}, kExitNormal},
                                           EndCase{"QuitDialogue", "", {"\x1b", "Y"}, kExitNormal},
                                           EndCase{"KeyPastEndOfInput", "", {}, kExitFailure},
                                           EndCase{"TableMissing", "LOG.TXT", {}, kExitNormal}),
                         [](const ::testing::TestParamInfo<EndCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

const std::string kBanner = sjis("VOLRA ver1.07 Nimbal Binary_file convertor (X*.* ←→ filename)") + "\r\n\r\n";

// The words as a Linux shell passes them (UTF-8), made into the command
// line as the platform makes it.
CommandLine typed(std::initializer_list<std::string> words) {
  std::vector<HostArgument> arguments;
  for (const std::string& word : words) arguments.push_back(HostArgument{word, sjis(word)});
  return commandLineOf(std::move(arguments));
}

class StartUpTest : public ::testing::Test {
 protected:
  int run(const CommandLine& line) { return runVolra(console, files, line); }

  FakeConsole console;
  FakeFiles files;
};

// The DOS reading of the table name comes first; only when it finds nothing
// is the word taken as the host path typed, and shown as typed.
TEST_F(StartUpTest, TableFoundByItsDosNameOrAsTheHostPathTyped) {
  CommandLine tailOnly;
  tailOnly.tail = "LOG.TXT";
  struct Case {
    const char* what;
    CommandLine line;
    std::vector<std::string> dosFiles;
    std::vector<std::string> hostFiles;
    std::string tableOpened;  // empty: none
    std::string shown;        // after "Tablefile : "
  };
  const std::vector<Case> cases = {
      {"DOS name", typed({"log.txt"}), {"LOG.TXT"}, {"log.txt"}, "LOG.TXT", "LOG.TXT"},
      {"host path", typed({"-N", "../dir/log.txt"}), {}, {"../dir/log.txt"}, "../dir/log.txt", "../dir/log.txt"},
      {"default table as a host path", typed({"-N"}), {}, {"MIXTURE"}, "MIXTURE", "MIXTURE"},
      {"neither", typed({"log.txt"}), {}, {"LOG.TXT"}, "", ""},
      {"no host word known", tailOnly, {}, {"LOG.TXT", ""}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFiles caseFiles;
    FakeConsole caseConsole;
    for (const std::string& name : c.dosFiles) caseFiles.addFile(name);
    caseFiles.hostFiles = c.hostFiles;
    EXPECT_EQ(runVolra(caseConsole, caseFiles, c.line), kExitNormal);
    EXPECT_EQ(caseFiles.tableName, c.tableOpened);
    if (c.tableOpened.empty()) {
      EXPECT_TRUE(caseConsole.output.starts_with(kBanner + "NOT FIND MIXTURE OR TABLE_FILE .\r\n"))
          << caseConsole.output;
      EXPECT_TRUE(caseFiles.logName.empty());
    } else {
      EXPECT_EQ(caseConsole.output, kBanner + "Tablefile : " + c.shown + "\r\n");
      EXPECT_EQ(caseFiles.logName, "VOLRA105.ERR");
    }
  }
}

// Two records, one of each layout, for two download files: in the LOG
// (mixture) layout the first runs a job and the second names a file of an
// extension left alone; in the table layout the first has no name word.
// Each mode then shows in what the run does, with "N" typed at a question
// (and taken by the look for a key after a line).
struct ModesRun {
  ModesRun() {
    files.addFiles({{"LOG.TXT", ""}, {"X2A05123.456", "1"}, {"X2A05123.457", "2"}});
    files.tableLines = {SjisText("92/10/05 12:34:56 RECV FOO.LZH"),
                        SjisText("92/10/05 92-10-05 12:34:57 RECV.DOC BAR.LZH")};
    console.keys = {SjisText("N"), SjisText("N")};
    console.inputEnds = false;
  }
  // The renames and the error log's lines, in order, or "usage" for a run
  // that showed the usage text and stopped.
  std::string effect() const {
    if (console.output.find("using  >VOLRA.EXE") != std::string::npos) {
      return files.renames.empty() && files.logged.empty() && files.tableName.empty() ? "usage" : "usage and more";
    }
    std::string out;
    for (const auto& [from, to] : files.renames) out += "rename " + from + " " + to + "; ";
    for (const std::string& line : files.logged) out += "log " + line + "; ";
    return out;
  }
  int run(const CommandLine& line) { return runVolra(console, files, line); }

  FakeConsole console;
  FakeFiles files;
};

const std::string kArrow = sjis("→");
const std::string kAsked = "log No conv. : X2A05123.457" + kArrow + "BAR.LZH; ";    // table layout, asked
const std::string kNonStop = "rename X2A05123.457 BAR.LZH; ";                       // table layout, non-stop
const std::string kReverse = "log JOB2/No file : BAR.LZH; ";                        // table layout, reverse
const std::string kMixture = "log No conv. : X2A05123.456" + kArrow + "FOO.LZH; ";  // LOG layout, asked

// Each option, written with "-" or "/" and in either case, sets its own mode
// and no other.
TEST(ModesTest, EveryOptionInEverySpelling) {
  struct Case {
    const char* option;
    std::string effect;
  };
  const std::vector<Case> cases = {
      {"", kAsked},     {"-N", kNonStop}, {"-n", kNonStop}, {"/N", kNonStop}, {"/n", kNonStop},
      {"-R", kReverse}, {"-r", kReverse}, {"/R", kReverse}, {"/r", kReverse}, {"-M", kMixture},
      {"-m", kMixture}, {"/M", kMixture}, {"/m", kMixture}, {"-H", "usage"},  {"-h", "usage"},
      {"/H", "usage"},  {"/h", "usage"},  {"-?", "usage"},  {"/?", "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ModesRun run;
    EXPECT_EQ(run.run(*c.option ? typed({c.option, "log.txt"}) : typed({"log.txt"})), kExitNormal);
    EXPECT_EQ(run.effect(), c.effect) << run.console.output;
  }
}

// An argument with a blank that names a file by its host path is the table,
// shown as typed; its words are no words of the command tail.  Any other
// argument with a blank is read as DOS reads it, as before.
TEST(HostPathTableTest, TableNamedByAHostPathWithABlank) {
  const std::string myTable = "/data/My Table.txt";
  struct Case {
    const char* what;
    CommandLine line;
    std::string tableOpened;  // empty: none, "Option error" shown
    std::string shown;        // after "Tablefile : "
    std::string effect;
  };
  const std::vector<Case> cases = {
      {"options before", typed({"-N", myTable}), myTable, myTable, kNonStop},
      {"options on both sides", typed({"-n", myTable, "-m"}), myTable, myTable, "rename X2A05123.456 FOO.LZH; "},
      {"option after", typed({myTable, "/R"}), myTable, myTable, kReverse},
      {"no such file", typed({"-N", "/data/No Table.txt"}), "", "", ""},
      {"a link to a file", typed({"/data/Link to table"}), "/data/Link to table", "/data/Link to table", kAsked},
      {"a directory", typed({"/data/My Dir"}), "", "", ""},
      {"Japanese, shown in Shift-JIS", typed({"-N", "/tmp/表 1.txt"}), "/tmp/表 1.txt", sjis("/tmp/表 1.txt"),
       kNonStop},
      {"its words are no options", typed({"/data/old -r table.txt"}), "/data/old -r table.txt",
       "/data/old -r table.txt", kAsked},
      {"beside a DOS table name", typed({myTable, "log.txt"}), "", "", ""},
      {"an argument with a blank read as DOS reads it", typed({"-N log.txt"}), "LOG.TXT", "LOG.TXT", kNonStop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModesRun run;
    FakeHost& host = run.files.fakeHost();
    host.hostFiles = {myTable, "/data/table.txt", "/tmp/表 1.txt", "/data/old -r table.txt"};
    host.hostDirectories = {"/data/My Dir"};
    host.hostLinks = {{"/data/Link to table", "/data/table.txt"}};
    EXPECT_EQ(run.run(c.line), kExitNormal);
    EXPECT_EQ(run.files.tableName, c.tableOpened);
    if (c.tableOpened.empty()) {
      EXPECT_TRUE(run.console.output.starts_with(kBanner + "Option error\r\n\r\nusing  >VOLRA.EXE"))
          << run.console.output;
      EXPECT_TRUE(run.files.logName.empty());
    } else {
      EXPECT_TRUE(run.console.output.starts_with(kBanner + "Tablefile : " + c.shown + "\r\n")) << run.console.output;
      EXPECT_EQ(run.effect(), c.effect);
    }
  }
}

TEST_F(StartUpTest, Utf8TableIsToldOnceAfterItsName) {
  files.addFile("MIXTURE", "\xE3\x81\x82\r\n");  // "あ" in UTF-8
  EXPECT_EQ(run(typed({})), kExitNormal);
  EXPECT_EQ(console.output, kBanner + "Tablefile : MIXTURE\r\n(UTF-8 table)\r\n");
}

// The line after the table's name says which encoding it is read in: the
// guess over its bytes, or the one named.
TEST_F(StartUpTest, TableEncodingIsToldAfterItsName) {
  struct Case {
    const char* what;
    std::string table;
    std::optional<TableEncoding> named;
    std::string notice;
  };
  const std::vector<Case> cases = {
      {"Shift-JIS valid as UTF-8", "\xC3\xBD\r\n", std::nullopt, ""},
      {"EUC-JP", "\xA3\xC4\xA3\xCF\xA3\xC3\r\n", std::nullopt, "(EUC-JP table)\r\n"},
      {"named UTF-8", "\xC3\xBD\r\n", TableEncoding::utf8, "(UTF-8 table)\r\n"},
      {"named EUC-JP", "\xC3\xBD\r\n", TableEncoding::eucJp, "(EUC-JP table)\r\n"},
      {"named Shift-JIS", "\xE3\x81\x82\r\n", TableEncoding::shiftJis, ""},
  };
  for (const Case& c : cases) {
    FakeConsole screen;
    FakeFiles disk;
    disk.addFile("MIXTURE", c.table);
    CommandLine line = typed({});
    line.tableEncoding = c.named;
    EXPECT_EQ(runVolra(screen, disk, line), kExitNormal) << c.what;
    EXPECT_EQ(screen.output, kBanner + "Tablefile : MIXTURE\r\n" + c.notice) << c.what;
  }
}

TEST_F(StartUpTest, AnUnknownTableEncodingIsAnOptionError) {
  files.addFile("MIXTURE");
  CommandLine line = typed({"-N"});
  line.unknownTableEncoding = "latin-1";
  EXPECT_EQ(run(line), kExitNormal);
  EXPECT_TRUE(console.output.starts_with(kBanner + "Option error\r\n\r\nusing  >VOLRA.EXE")) << console.output;
  EXPECT_TRUE(files.logName.empty());
}

TEST_F(StartUpTest, HelpWinsOverEveryOtherWord) {
  files.addFile("MIXTURE");
  CommandLine line = typed({"A.TXT", "B.TXT", "-N"});
  line.help = true;
  EXPECT_EQ(run(line), kExitNormal);
  EXPECT_TRUE(console.output.starts_with(kBanner + "\r\nusing  >VOLRA.EXE")) << console.output;
  EXPECT_EQ(console.output.find("Option error"), std::string::npos);
  EXPECT_TRUE(files.logName.empty());
}

// A dry run is the non-stop run over the planned files, and its last line
// counts each record that ran a job.
TEST_F(StartUpTest, DryRunSumsUpWhatItWouldDo) {
  files.addFiles(
      {{"MIXTURE", ""}, {"X2A05123.456", "1"}, {"X2A05123.457", "2"}, {"X2A05123.458", "3"}, {"BAR.LZH", "held"}});
  for (int k = 0; k <= 128; ++k)
    files.addFile("BAR." + std::string(k < 10 ? "00" : k < 100 ? "0" : "") + std::to_string(k));
  for (const char* line :
       {"92/10/05 12:34:56 RECV FOO.LZH", "92/10/05 12:34:57 RECV FOO.LZH", "92/10/05 12:34:58 RECV BAR.LZH",
        "92/10/05 12:34:59 RECV GONE.LZH", "92/10/05 12:35:00 LOGOUT", "*** CONNECT ***"}) {
    files.tableLines.push_back(SjisText(line));
  }
  console.inputEnds = false;
  const auto before = files.fileContents();
  CommandLine line = typed({});
  line.dryRun = true;
  EXPECT_EQ(run(line), kExitNormal);
  EXPECT_EQ(files.fileContents(), before);
  EXPECT_TRUE(files.logName.empty());
  EXPECT_NE(console.output.find("conv. : X2A05123.457 " + sjis("→") + " FOO.000\r\n"), std::string::npos)
      << "non-stop, numbered after the first planned rename";
  EXPECT_NE(console.output.find("JOB1/No file : X2A05123.459\r\n"), std::string::npos);
  EXPECT_TRUE(console.output.ends_with(
      "Dry run: 2 files would be renamed,\r\n1 download file is missing, 1 record found no free name.\r\n"))
      << console.output;
  EXPECT_EQ(console.output.find('\x07'), std::string::npos) << "a bell in a dry run";
}

TEST_F(StartUpTest, ReverseDryRunCountsRecognisedFiles) {
  files.addFiles({{"LOG.TXT", ""}, {"FOO.LZH", "1"}, {"BAR.LZH", "2"}, {"X2A05123.458", "held"}});
  for (const char* line : {"92/10/05 12:34:56 RECV FOO.LZH", "92/10/05 12:34:57 RECV NONE.LZH",
                           "92/10/05 12:34:58 RECV BAR.LZH", "92/10/05 12:34:59 RECV NOTHERE.LZH"}) {
    files.tableLines.push_back(SjisText(line));
  }
  console.inputEnds = false;
  CommandLine line = typed({"-R", "-M", "LOG.TXT"});
  line.dryRun = true;
  EXPECT_EQ(run(line), kExitNormal);
  EXPECT_TRUE(files.renames.empty());
  EXPECT_TRUE(console.output.ends_with(
      "Dry run: 1 file would be renamed,\r\n2 recognised files are missing, 1 record found no free name.\r\n"))
      << console.output;
}

// Four records; the second one's download file is missing.

void addFourRecords(FakeFiles& files) {
  files.addFiles({{"MIXTURE", ""}, {"X2A05123.456", "1"}, {"X2A05123.458", "3"}, {"X2A05123.459", "4"}});
  for (const char* line : {"92/10/05 12:34:56 RECV ONE.LZH", "92/10/05 12:34:57 RECV TWO.LZH",
                           "92/10/05 12:34:58 RECV THREE.LZH", "92/10/05 12:34:59 RECV FOUR.LZH"}) {
    files.tableLines.push_back(SjisText(line));
  }
}

using Renames = std::vector<std::pair<std::string, std::string>>;

// Redirected input that has ended (or holds keys) ends no dry run: no key
// is taken from it, every record is planned and counted, and no note is
// left; on a terminal ESC still opens the quit dialogue.
TEST_F(StartUpTest, DryRunTakesNoKeyFromRedirectedInput) {
  struct Case {
    const char* what;
    bool inputEnds;  // false: keys typed at a terminal
    std::vector<std::string> keys;
    std::string summary;  // its first line
    int keysLeft;
    bool quitAsked;
  };
  for (const Case& c : {
           Case{"input at its end", true, {}, "Dry run: 3 files would be renamed,", 0, false},
           Case{"ESC in redirected input is no key",
                true,
                {"\x1b", "Y"},
                "Dry run: 3 files would be renamed,",
                2,
                false},
           Case{"ESC typed at a terminal asks", false, {"\x1b", "Y"}, "Dry run: 1 file would be renamed,", 0, true},
       }) {
    SCOPED_TRACE(c.what);
    FakeConsole screen;
    FakeFiles disk;
    disk.addFiles({{"MIXTURE", ""}, {"X2A05123.456", "1"}, {"X2A05123.457", "2"}, {"X2A05123.458", "3"}});
    for (const char* line :
         {"92/10/05 12:34:56 RECV ONE.LZH", "92/10/05 12:34:57 RECV TWO.LZH", "92/10/05 12:34:58 RECV THREE.LZH"}) {
      disk.tableLines.push_back(SjisText(line));
    }
    screen.inputEnds = c.inputEnds;
    for (const std::string& key : c.keys) screen.keys.push_back(SjisText(key));
    CommandLine line = typed({});
    line.dryRun = true;
    RunReport report;
    EXPECT_EQ(runVolra(screen, disk, line, report), kExitNormal);
    EXPECT_FALSE(report.inputEndNote) << *report.inputEndNote;
    EXPECT_EQ(static_cast<int>(screen.keys.size()), c.keysLeft);
    EXPECT_EQ(screen.output.find("Quit ?( Y/N )") != std::string::npos, c.quitAsked) << screen.output;
    EXPECT_NE(screen.output.find(c.summary + "\r\n0 download files are missing"), std::string::npos) << screen.output;
  }
}

// The end of redirected input at a key poll or a key read leaves one note,
// which counts the records done; the table's end, the quit dialogue and a
// failure of another kind leave none.
TEST_F(StartUpTest, EndOfRedirectedInputLeavesANote) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::vector<std::string> keys;
    int exitCode;
    std::optional<std::string> note;
  };
  const std::string tail = "; yes '' | volra -N ... feeds a whole run";
  for (const Case& c : {
           Case{"non-stop, the first poll",
                {"-N"},
                {},
                kExitNormal,
                "volra: standard input ended the run after 1 record" + tail},
           Case{"non-stop, the third poll",
                {"-N"},
                {"x", "x"},
                kExitNormal,
                "volra: standard input ended the run after 3 records" + tail},
           Case{"asking, the first question",
                {},
                {},
                kExitFailure,
                "volra: standard input ended the run after 0 records" + tail},
           Case{"the table's end", {"-N"}, {"x", "x", "x", "x"}, kExitNormal, std::nullopt},
           Case{"the quit dialogue", {"-N"}, {"\x1b", "Y"}, kExitNormal, std::nullopt},
           Case{"no table", {"-N", "NONE.TXT"}, {}, kExitNormal, std::nullopt},
       }) {
    SCOPED_TRACE(c.what);
    FakeConsole screen;
    FakeFiles disk;
    addFourRecords(disk);
    for (const std::string& key : c.keys) screen.keys.push_back(SjisText(key));
    RunReport report;
    std::vector<HostArgument> arguments;
    for (const std::string& word : c.words) arguments.push_back(HostArgument{word, word});
    EXPECT_EQ(runVolra(screen, disk, commandLineOf(std::move(arguments)), report), c.exitCode);
    EXPECT_EQ(report.inputEndNote, c.note);
  }
}

// A write that standard output does not take ends the run there, over the
// real console: no rename after it, the files closed once with the log
// lines written so far, nothing more tried on the output, exit code 255.
// Redirected output is pushed out before each read of the input, so with
// one key in each block every record's lines go out in a write of their own.
TEST(OutputFailure, EndsTheRunAtTheWriteThatFailed) {
  struct Case {
    const char* what;
    std::deque<std::string> input;
    int failingWrite;
    Renames renames;
    std::vector<std::string> logged;
  };
  const Renames firstAndThird = {{"X2A05123.456", "ONE.LZH"}, {"X2A05123.458", "THREE.LZH"}};
  const Renames all = {{"X2A05123.456", "ONE.LZH"}, {"X2A05123.458", "THREE.LZH"}, {"X2A05123.459", "FOUR.LZH"}};
  const std::vector<std::string> secondMissing = {"JOB1/No file : X2A05123.457"};
  for (const Case& c : {
           Case{"at the third record's push", {"\n", "\n", "\n", "\n"}, 3, firstAndThird, secondMissing},
           Case{"at the last push, after the table's end", {"\n\n\n\n"}, 2, all, secondMissing},
       }) {
    SCOPED_TRACE(c.what);
    FakeTerminal terminal;
    terminal.input = c.input;
    terminal.failFromWrite = c.failingWrite;
    FakeFiles files;
    addFourRecords(files);
    {
      Console console(terminal);
      EXPECT_EQ(runVolra(console, files, typed({"-N"})), kExitFailure);
    }
    EXPECT_EQ(files.renames, c.renames);
    EXPECT_EQ(files.logged, c.logged);
    EXPECT_EQ(files.closeCount, 1);
    EXPECT_EQ(terminal.writes, c.failingWrite) << "a write tried after the failed one";
  }
}

// The failure report over an output that takes nothing: the files are
// closed all the same, and no key is waited for on a screen that shows
// nothing.
TEST(OutputFailure, CutsTheFailureReportShort) {
  FakeTerminal terminal;
  terminal.keysFromTerminal = true;
  terminal.screenIsTerminal = true;
  terminal.input = {"x"};
  terminal.failFromWrite = 1;
  FakeFiles files;
  {
    Console console(terminal);
    ASSERT_TRUE(console.interactive());
    EXPECT_EQ(failureEnding(console, files, "Bad file name"), kExitFailure);
  }
  EXPECT_EQ(files.closeCount, 1);
  EXPECT_TRUE(terminal.readTimeouts.empty()) << "a key was waited for";
  EXPECT_EQ(terminal.writes, 1);
}

}  // namespace
}  // namespace volra::testing

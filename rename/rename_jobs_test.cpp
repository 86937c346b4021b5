#include "rename/rename_jobs.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <utility>

#include "files/no_replace_rename.h"
#include "tests/support/fakes.h"
#include "tests/support/sjis.h"
#include "text/run_stop.h"

namespace volra::testing {
namespace {

constexpr char kDownload[] = "X2A05123.456";

class RenameJobTest : public ::testing::Test {
 protected:
  // A job runs with the error log open, as in a run.
  RenameJobTest() { files.openLog("VOLRA105.ERR"); }
  JobContext job(Confirmation confirmation) { return JobContext{console, files, confirmation}; }
  using Renames = std::vector<std::pair<std::string, std::string>>;

  FakeConsole console;
  FakeFiles files;
};

TEST_F(RenameJobTest, ForwardNonStopRenamesAtOnceInYellow) {
  files.addFile(kDownload, "data");
  ForwardJob(job(Confirmation::nonStop), kDownload, "foo.lzh");
  EXPECT_EQ(console.transcript, sjis("{colour 6}conv. : X2A05123.456 → FOO.LZH\r\n\x07{colour 7}"));
  EXPECT_EQ(files.renames, (Renames{{kDownload, "FOO.LZH"}}));
  EXPECT_TRUE(files.logged.empty());
}

TEST_F(RenameJobTest, ForwardMissingDownloadIsLoggedAndTheFreeNameSearchStillRuns) {
  files.addFile("FOO.LZH");
  ForwardJob(job(Confirmation::nonStop), kDownload, "FOO.LZH");
  EXPECT_EQ(files.logged, std::vector<std::string>{"JOB1/No file : X2A05123.456"});
  EXPECT_EQ(console.transcript, "{colour 6}Find a same filename . \r\n{colour 7}");
  EXPECT_TRUE(files.renames.empty());
}

TEST_F(RenameJobTest, ForwardClashTakesTheNextNumber) {
  files.addFile(kDownload);
  files.addFile("FOO.LZH");
  files.addFile("FOO.000");
  ForwardJob(job(Confirmation::nonStop), kDownload, "FOO.LZH");
  EXPECT_EQ(files.renames, (Renames{{kDownload, "FOO.001"}}));
  EXPECT_TRUE(files.contents("FOO.LZH").has_value());
}

TEST_F(RenameJobTest, ForwardWithEveryNumberTakenDoesNothing) {
  files.addFile(kDownload);
  files.addFile("FOO.LZH");
  for (int k = 0; k <= 128; ++k) {
    char ext[4];
    std::snprintf(ext, sizeof ext, "%03d", k);
    files.addFile(std::string("FOO.") + ext);
  }
  ForwardJob(job(Confirmation::nonStop), kDownload, "FOO.LZH");
  EXPECT_TRUE(files.renames.empty());
  EXPECT_TRUE(files.logged.empty());
  EXPECT_EQ(console.transcript, "{colour 6}Find a same filename . \r\n{colour 7}");
}

TEST_F(RenameJobTest, ReverseRenamesBackToTheDownloadName) {
  files.addFile("FOO.LZH");
  ReverseJob(job(Confirmation::nonStop), kDownload, "FOO.LZH");
  EXPECT_EQ(console.transcript, sjis("{colour 6}conv. : FOO.LZH → X2A05123.456\r\n\x07{colour 7}"));
  EXPECT_EQ(files.renames, (Renames{{"FOO.LZH", kDownload}}));
}

TEST_F(RenameJobTest, ReverseWithTheDownloadNameTakenIsSilent) {
  files.addFile("FOO.LZH");
  files.addFile(kDownload);
  ReverseJob(job(Confirmation::nonStop), kDownload, "FOO.LZH");
  EXPECT_EQ(console.transcript, "");
  EXPECT_TRUE(files.logged.empty());
  EXPECT_TRUE(files.renames.empty());
}

TEST_F(RenameJobTest, ReverseMissingFileIsLogged) {
  ReverseJob(job(Confirmation::nonStop), kDownload, "FOO.LZH");
  EXPECT_EQ(files.logged, std::vector<std::string>{"JOB2/No file : FOO.LZH"});
  EXPECT_EQ(console.transcript, "");
}

// "." stands for the current directory, which is never a file to rename.
TEST_F(RenameJobTest, ReverseNeverRenamesADirectory) {
  files.addFile("FOO.LZH");
  ReverseJob(job(Confirmation::nonStop), kDownload, ".");
  EXPECT_EQ(files.logged, std::vector<std::string>{"JOB2/No file : ."});
  EXPECT_TRUE(files.renames.empty());
}

// ---- A file under two names, as a run stopped half-way through a rename
// (between the new link and the removal of the old name) leaves it.

enum class Job { forward, reverse };

struct SecondNameCase {
  const char* name;
  Job job;
  std::vector<std::string> others;  // taken by other files
  std::string secondName;           // the file's name besides the source
  std::string source;
};

void PrintTo(const SecondNameCase& c, std::ostream* out) { *out << c.name; }

class SecondName : public RenameJobTest, public ::testing::WithParamInterface<SecondNameCase> {};

// The second name becomes the only one: the rename is shown as any other, no
// clash is announced, and no further numbered name appears.
TEST_P(SecondName, IsTheTargetAndOnlyTheSourceNameGoes) {
  const SecondNameCase& c = GetParam();
  for (const std::string& other : c.others) files.addFile(other, "other");
  files.addFile(c.source, "the file");
  files.addLink(c.source, c.secondName);
  if (c.job == Job::forward) {
    ForwardJob(job(Confirmation::nonStop), kDownload, "foo.lzh");
  } else {
    ReverseJob(job(Confirmation::nonStop), kDownload, "FOO.LZH");
  }
  EXPECT_EQ(console.transcript, sjis("{colour 6}conv. : " + c.source + " → " + c.secondName + "\r\n\x07{colour 7}"));
  EXPECT_EQ(files.renames, (Renames{{c.source, c.secondName}}));
  std::map<std::string, std::string> expected{{c.secondName, "the file"}};
  for (const std::string& other : c.others) expected[other] = "other";
  std::map<std::string, std::string> left = files.fileContents();
  left.erase("VOLRA105.ERR");  // the open error log, empty
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(files.logged.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, SecondName,
    ::testing::Values(
        SecondNameCase{"ForwardRecognisedName", Job::forward, {}, "FOO.LZH", kDownload},
        SecondNameCase{"ForwardNumberedName", Job::forward, {"FOO.LZH", "FOO.000"}, "FOO.001", kDownload},
        // The names before it freed since (the clash undone, say).
        SecondNameCase{"ForwardNumberedNameAfterFreeOnes", Job::forward, {}, "FOO.001", kDownload},
        SecondNameCase{"ReverseDownloadName", Job::reverse, {}, kDownload, "FOO.LZH"},
        // A forward rename stopped after giving the download file
        // a numbered name: the reverse job keeps its download name.
        SecondNameCase{"ReverseNumberedName", Job::reverse, {}, kDownload, "FOO.000"},
        SecondNameCase{
            "ReverseNumberedNameBesideTheRecognisedOne", Job::reverse, {"FOO.LZH", "FOO.000"}, kDownload, "FOO.001"},
        SecondNameCase{"ReverseLastNumberedName", Job::reverse, {"FOO.LZH"}, kDownload, "FOO.128"}),
    [](const ::testing::TestParamInfo<SecondNameCase>& testCase) { return std::string(testCase.param.name); });

// Asked like any rename; declined, the file keeps both names.
TEST_F(RenameJobTest, SecondNameIsAskedForAndMayBeDeclined) {
  files.addFile(kDownload);
  files.addLink(kDownload, "FOO.LZH");
  console.keys.push_back(SjisText("n"));
  ForwardJob(job(Confirmation::ask), kDownload, "FOO.LZH");
  EXPECT_EQ(console.transcript, sjis("{colour 6}認識名 : FOO.LZH\r\n"
                                     "変換   : X2A05123.456 → FOO.LZH\r\n"
                                     "Rename ?( Y/N/ESC ) :Y\x1dn\r\n"
                                     "変換しませんでした       : X2A05123.456→FOO.LZH\r\n{colour 7}"));
  EXPECT_EQ(files.logged, std::vector<std::string>{sjis("No conv. : X2A05123.456→FOO.LZH")});
  EXPECT_TRUE(files.renames.empty());
  EXPECT_TRUE(files.contents(kDownload) && files.contents("FOO.LZH"));
}

// Asked like any reverse rename; declined, the file keeps both names.
TEST_F(RenameJobTest, ReverseNumberedSecondNameIsAskedForAndMayBeDeclined) {
  files.addFile(kDownload);
  files.addLink(kDownload, "FOO.000");
  console.keys.push_back(SjisText("n"));
  ReverseJob(job(Confirmation::ask), kDownload, "FOO.LZH");
  EXPECT_EQ(console.transcript, sjis("{colour 6}認識名 : FOO.000\r\n"
                                     "変換   : FOO.000 → X2A05123.456\r\n"
                                     "Rename ?( Y/N/ESC ) :Y\x1dn\r\n"
                                     "変換しませんでした       : FOO.000→X2A05123.456\r\n{colour 7}"));
  EXPECT_EQ(files.logged, std::vector<std::string>{sjis("No conv. : FOO.000→X2A05123.456")});
  EXPECT_TRUE(files.renames.empty());
  EXPECT_TRUE(files.contents(kDownload) && files.contents("FOO.000"));
}

// A download name held by a file that is not this record's under a second
// name is skipped, and nothing of it or of the names nearby changes.
struct TakenDownloadCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // host path, contents
  std::vector<std::pair<std::string, std::string>> links;  // existing path, second name
  std::vector<std::string> logged;
};

void PrintTo(const TakenDownloadCase& c, std::ostream* out) { *out << c.name; }

class ReverseTakenDownload : public RenameJobTest, public ::testing::WithParamInterface<TakenDownloadCase> {};

TEST_P(ReverseTakenDownload, IsSkipped) {
  const TakenDownloadCase& c = GetParam();
  files.addFiles(c.files);
  for (const auto& [existing, second] : c.links) files.addLink(existing, second);
  const std::vector<std::string> before = files.paths();
  ReverseJob(job(Confirmation::nonStop), kDownload, "FOO.LZH");
  EXPECT_EQ(console.transcript, "");
  EXPECT_TRUE(files.renames.empty());
  EXPECT_EQ(files.paths(), before);
  EXPECT_EQ(files.logged, c.logged);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReverseTakenDownload,
    ::testing::Values(TakenDownloadCase{"ByAnUnrelatedFile", {{"FOO.LZH", "the file"}, {kDownload, "other"}}, {}, {}},
                      TakenDownloadCase{"BesideNumberedNamesOfOtherFiles",
                                        {{"FOO.LZH", "the file"}, {"FOO.000", "older"}, {kDownload, "other"}},
                                        {},
                                        {}},
                      // FOO.000 is the second name of another record's download file.
                      TakenDownloadCase{"WhileANumberedNameIsAnotherDownloadFiles",
                                        {{kDownload, "other"}, {"X2A05123.457", "the file"}},
                                        {{"X2A05123.457", "FOO.000"}},
                                        {"JOB2/No file : FOO.LZH"}},
                      // Names no forward run gives for FOO.LZH.
                      TakenDownloadCase{"ByAFileLinkedPastTheLastNumber",
                                        {{kDownload, "other"}},
                                        {{kDownload, "FOO.129"}},
                                        {"JOB2/No file : FOO.LZH"}},
                      TakenDownloadCase{"ByAFileLinkedToAnotherBase",
                                        {{"FOO.LZH", "the file"}, {kDownload, "other"}},
                                        {{kDownload, "BAR.000"}},
                                        {}}),
    [](const ::testing::TestParamInfo<TakenDownloadCase>& testCase) { return std::string(testCase.param.name); });

// A taken name that is another file's is no second name: the clash goes on.
TEST_F(RenameJobTest, NamesOfOtherFilesAreNoSecondNames) {
  files.addFile(kDownload);
  files.addFile("X2A05123.457");
  files.addLink("X2A05123.457", "FOO.LZH");
  ForwardJob(job(Confirmation::nonStop), kDownload, "FOO.LZH");
  EXPECT_EQ(files.renames, (Renames{{kDownload, "FOO.000"}}));
}

// ---- A rename stopped between its placeholder and the rename onto it, on a
// file system with neither the refusing rename nor links
// (files/no_replace_rename.h).

struct Killed {};  // thrown where the run is killed

struct StoppedCase {
  const char* name;
  Job stopped;                                 // the run stopped at its placeholder
  Job next;                                    // the run after it
  std::vector<std::string> others;             // taken by other files
  std::string source;                          // the file's name before the stopped run
  std::string placeholder;                     // the name the stopped run held with its placeholder
  std::pair<std::string, std::string> rename;  // the next run's, as shown
  std::string end;                             // the file's one name at the end
};

void PrintTo(const StoppedCase& c, std::ostream* out) { *out << c.name; }

void runJob(Job which, const JobContext& context) {
  if (which == Job::forward) {
    ForwardJob(context, kDownload, "foo.lzh");
  } else {
    ReverseJob(context, kDownload, "FOO.LZH");
  }
}

// The files but the error log.
std::map<std::string, std::string> filesOf(const FakeFiles& files) {
  std::map<std::string, std::string> left = files.fileContents();
  left.erase("VOLRA105.ERR");
  return left;
}

class StoppedAtThePlaceholder : public RenameJobTest, public ::testing::WithParamInterface<StoppedCase> {};

// The next run, forward or reverse, finishes the rename or takes it back, and
// never gives the file a numbered name because of the placeholder.
TEST_P(StoppedAtThePlaceholder, NextRunFinishesIt) {
  const StoppedCase& c = GetParam();
  using Move = FakeHost::Move;
  for (const std::string& other : c.others) files.addFile(other, "other");
  files.addFile(c.source, "the file");
  FakeHost& host = files.fakeHost();
  host.forcedAnswers = {{Move::renameNoReplace, {files::MoveOutcome::unsupported}},
                        {Move::link, {files::MoveOutcome::unsupported}}};
  host.beforeMove = [](Move move, const std::string&) {
    if (move == Move::renameReplacing) throw Killed{};
  };
  EXPECT_THROW(runJob(c.stopped, job(Confirmation::nonStop)), Killed);
  std::map<std::string, std::string> expected{{c.source, "the file"},
                                              {c.placeholder, files::placeholderMark(c.source)}};
  for (const std::string& other : c.others) expected[other] = "other";
  ASSERT_EQ(filesOf(files), expected);

  // A new run over the files the stopped one left.
  FakeFiles next;
  for (const auto& [path, contents] : files.fileContents()) next.addFile(path, contents);
  next.openLog("VOLRA105.ERR");
  FakeConsole nextConsole;
  runJob(c.next, JobContext{nextConsole, next, Confirmation::nonStop});
  EXPECT_EQ(nextConsole.transcript,
            sjis("{colour 6}conv. : " + c.rename.first + " → " + c.rename.second + "\r\n\x07{colour 7}"));
  EXPECT_EQ(next.renames, Renames{c.rename});
  expected = {{c.end, "the file"}};
  for (const std::string& other : c.others) expected[other] = "other";
  EXPECT_EQ(filesOf(next), expected);
  EXPECT_TRUE(next.logged.empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, StoppedAtThePlaceholder,
                         ::testing::Values(StoppedCase{"ForwardThenForward",
                                                       Job::forward,
                                                       Job::forward,
                                                       {},
                                                       kDownload,
                                                       "FOO.LZH",
                                                       {kDownload, "FOO.LZH"},
                                                       "FOO.LZH"},
                                           StoppedCase{"ForwardToANumberedNameThenForward",
                                                       Job::forward,
                                                       Job::forward,
                                                       {"FOO.LZH", "FOO.000"},
                                                       kDownload,
                                                       "FOO.001",
                                                       {kDownload, "FOO.001"},
                                                       "FOO.001"},
                                           StoppedCase{"ReverseThenReverse",
                                                       Job::reverse,
                                                       Job::reverse,
                                                       {},
                                                       "FOO.LZH",
                                                       kDownload,
                                                       {"FOO.LZH", kDownload},
                                                       kDownload},
                                           // The other way the rename is taken back: the placeholder goes.
                                           StoppedCase{"ForwardThenReverse",
                                                       Job::forward,
                                                       Job::reverse,
                                                       {},
                                                       kDownload,
                                                       "FOO.LZH",
                                                       {"FOO.LZH", kDownload},
                                                       kDownload},
                                           StoppedCase{"ReverseThenForward",
                                                       Job::reverse,
                                                       Job::forward,
                                                       {},
                                                       "FOO.LZH",
                                                       kDownload,
                                                       {kDownload, "FOO.LZH"},
                                                       "FOO.LZH"}),
                         [](const ::testing::TestParamInfo<StoppedCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

// An empty file, which anyone may make, holds its name as any file does.
TEST_F(RenameJobTest, EmptyFileIsNoPlaceholder) {
  files.addFile(kDownload, "the file");
  files.addFile("FOO.LZH", "");
  ForwardJob(job(Confirmation::nonStop), kDownload, "foo.lzh");
  EXPECT_EQ(files.renames, (Renames{{kDownload, "FOO.000"}}));
  EXPECT_EQ(files.contents("FOO.LZH"), "");
}

struct AnswerCase {
  const char* name;
  std::vector<std::string> keys;
  std::string afterPrompt;  // transcript after the prompt and its cursor-left
  bool renamed;
  std::vector<std::string> logged;
  bool endsRun = false;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class PromptAnswer : public RenameJobTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(PromptAnswer, DecidesTheRename) {
  const AnswerCase& c = GetParam();
  files.addFile(kDownload);
  for (const auto& key : c.keys) console.keys.push_back(SjisText(key));
  const std::string prompt = sjis(
      "{colour 6}認識名 : FOO.LZH\r\n"
      "変換   : X2A05123.456 → FOO.LZH\r\n"
      "Rename ?( Y/N/ESC ) :Y\x1d");
  if (c.endsRun) {
    EXPECT_THROW(ForwardJob(job(Confirmation::ask), kDownload, "FOO.LZH"), RunEnd);
  } else {
    ForwardJob(job(Confirmation::ask), kDownload, "FOO.LZH");
  }
  EXPECT_EQ(console.transcript, prompt + c.afterPrompt);
  EXPECT_EQ(files.renames.size(), c.renamed ? 1u : 0u);
  EXPECT_EQ(files.logged, c.logged);
  EXPECT_TRUE(console.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PromptAnswer,
    ::testing::Values(
        AnswerCase{"UpperY", {"Y"}, "Y\x07{colour 7}", true, {}},
        AnswerCase{"Enter", {"\r"}, "\r\n{colour 7}", true, {}},
        AnswerCase{"LowerN",
                   {"n"},
                   sjis("n\r\n変換しませんでした       : X2A05123.456→FOO.LZH\r\n{colour 7}"),
                   false,
                   {sjis("No conv. : X2A05123.456→FOO.LZH")}},
        AnswerCase{"LowerYIsDeclined",
                   {"y"},
                   sjis("y\r\n変換しませんでした       : X2A05123.456→FOO.LZH\r\n{colour 7}"),
                   false,
                   {sjis("No conv. : X2A05123.456→FOO.LZH")}},
        AnswerCase{"DoubleByteKeyIsDeclined",
                   {sjis("あ")},
                   sjis("あ\r\n変換しませんでした       : X2A05123.456→FOO.LZH\r\n{colour 7}"),
                   false,
                   {sjis("No conv. : X2A05123.456→FOO.LZH")}},
        AnswerCase{"EscapeThenNo", {"\x1b", "N"}, "{colour 7}\r\nQuit ?( Y/N ) :Y\x1dN\r\n{colour 7}", false, {}},
        AnswerCase{"EscapeThenYes", {"\x1b", "Y"}, "{colour 7}\r\nQuit ?( Y/N ) :Y\x1dY\x07\r\n", false, {}, true},
        AnswerCase{"EscapeThenEnter", {"\x1b", "\r"}, "{colour 7}\r\nQuit ?( Y/N ) :Y\x1d\x07", false, {}, true}),
    [](const ::testing::TestParamInfo<AnswerCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace volra::testing

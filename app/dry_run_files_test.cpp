/*
 * Checks the plan against fake files and a fake console. The smaller tests call the plan directly
 * and compare its search results, its refusal messages and the log lines it shows. The last test
 * runs the same rename jobs over the plan and over a second set of fake files that really are
 * renamed, then compares names and screens. Several tests also check that the fake files under the
 * plan were left alone.
 */
#include "app/dry_run_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rename/rename_jobs.h"
#include "tests/support/failure.h"
#include "tests/support/fakes.h"
#include "text/run_stop.h"

namespace volra::testing {
namespace {

using ::volra::testing::failureOf;

// The plan keeps references to the console and the files, so both are declared before it and
// outlive it.
class DryRunFilesTest : public ::testing::Test {
 protected:
  FakeConsole console;
  FakeFiles real;
  DryRunFiles plan{real, console};
};

// Searches see the directory as the planned renames leave it; the real files
// stay as they are.
TEST_F(DryRunFilesTest, SearchesSeeThePlannedRenames) {
  real.addFiles({{"B.LZH", "b"}, {"K.LZH", "k"}, {"C.TXT", "c"}});
  plan.renameFile("K.LZH", "A.LZH");
  plan.renameFile("C.TXT", "D.TXT");
  // D.TXT exists only as a planned target here, so this rename works only if the source is looked
  // up through the plan. It turns D.TXT from present to gone.
  plan.renameFile("D.TXT", "E.TXT");
  struct Case {
    const char* pattern;
    const char* found;
  };
  // For ?.TXT the real match C.TXT is planned away, which leaves E.TXT. For *.LZH the planned
  // A.LZH sorts before the real B.LZH.
  const Case cases[] = {
      {"K.LZH", ""},      {"a.lzh", "A.LZH"}, {"B.LZH", "B.LZH"}, {"C.TXT", ""}, {"D.TXT", ""}, {"E.TXT", "E.TXT"},
      {"*.LZH", "A.LZH"}, {"B*.*", "B.LZH"},  {"?.TXT", "E.TXT"}, {"Z*.*", ""},  {"K.*", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plan.findFile(c.pattern).bytes(), c.found) << c.pattern;
  EXPECT_TRUE(real.renames.empty());
  EXPECT_EQ(real.fileContents().size(), 3u);
}

TEST_F(DryRunFilesTest, RenamesRefusedAsARealRunRefusesThem) {
  real.addFiles({{"A.LZH", "a"}, {"B.LZH", "b"}, {"LOG.TXT", "table"}, {"VOLRA105.ERR", ""}});
  // The log and the table are opened first, so that their names are known when the last component
  // of a source is compared with them.
  plan.openLog("VOLRA105.ERR");
  (void)plan.openTable("LOG.TXT");
  plan.renameFile("A.LZH", "NEW.LZH");
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  const Case cases[] = {
      {"A.LZH", "OTHER.LZH", "File not found"},  // planned away already
      {"MISSING.LZH", "OTHER.LZH", "File not found"},
      {"B.LZH", "NEW.LZH", "File already exists"},  // a planned target
      {"B.LZH", "b.lzh", "File already exists"},
      {"LOG.TXT", "OTHER.TXT", "File already open"},
      {"VOLRA105.ERR", "OTHER.ERR", "File already open"},
      {"B.LZH", "A+B.LZH", "Bad file name"},
      {"B.LZH", "", "Bad file name"},
  };
  // All cases share one plan, so a refused rename that left an entry behind would disturb the
  // cases after it.
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { plan.renameFile(c.from, c.to); }), c.message) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(plan.findFile("B.LZH").bytes(), "B.LZH") << "a refused rename plans nothing";
}

// A real run has the error log open when it opens the table.
TEST_F(DryRunFilesTest, TableThatIsTheLogIsAlreadyOpen) {
  real.addFiles({{"VOLRA105.ERR", "old"}});
  // The lower-case spelling shows that the two names are compared as read, not byte by byte as
  // given.
  plan.openLog("volra105.err");
  EXPECT_EQ(failureOf([&] { (void)plan.openTable("VOLRA105.ERR"); }), "File already open");
  EXPECT_FALSE(plan.tableOpened());
}

// Nothing reaches the error log: its lines are shown instead.
TEST_F(DryRunFilesTest, LogLinesAreShownNotWritten) {
  plan.openLog("VOLRA105.ERR");
  plan.logLine("JOB1/No file : X2A05123.456");
  EXPECT_EQ(console.output, "JOB1/No file : X2A05123.456\r\n");
  EXPECT_TRUE(real.logged.empty());
  EXPECT_FALSE(real.contents("VOLRA105.ERR")) << "not even created";
}

// The same jobs over the plan and over the files themselves: the plan's
// searches see what the real renames leave, and the screen is the same but
// for the log lines.
TEST_F(DryRunFilesTest, JobsOverThePlanSeeWhatARealRunLeaves) {
  // FOO.000 is held from the start, so the numbering has to step over it.
  const std::vector<std::pair<std::string, std::string>> initial = {
      {"X2A05123.456", "1"}, {"X2A05123.457", "2"}, {"X2A05123.458", "3"}, {"FOO.000", "held"}};
  real.addFiles(initial);
  FakeFiles done;
  done.addFiles(initial);
  plan.openLog("VOLRA105.ERR");  // as a real run has it open
  done.openLog("VOLRA105.ERR");
  FakeConsole doneConsole;
  struct Record {
    const char* download;
    const char* recognised;
  };
  // The first record takes FOO.LZH, the second FOO.001 and the fourth FOO.002. The third has no
  // download file, and the fifth names one that the first has already moved.
  const Record records[] = {
      {"X2A05123.456", "FOO.LZH"}, {"X2A05123.457", "FOO.LZH"}, {"X2A05123.459", "BAR.LZH"},
      {"X2A05123.458", "FOO.LZH"}, {"X2A05123.456", "FOO.LZH"},
  };
  for (const Record& r : records) {
    ForwardJob(JobContext{console, plan, Confirmation::nonStop}, r.download, r.recognised);
    ForwardJob(JobContext{doneConsole, done, Confirmation::nonStop}, r.download, r.recognised);
  }
  ASSERT_EQ(done.renames.size(), 3u);
  EXPECT_EQ(done.renames.back().second, "FOO.002");
  for (const char* name : {"X2A05123.456", "X2A05123.457", "X2A05123.458", "FOO.LZH", "FOO.000", "FOO.001", "FOO.002",
                           "FOO.003", "BAR.LZH"}) {
    // A name must be found in the plan exactly when the renamed files hold it, so both sides are
    // compared as absent or present.
    EXPECT_EQ(plan.findFile(name).empty(), !done.contents(name)) << name;
  }
  EXPECT_EQ(done.logged, (std::vector<std::string>{"JOB1/No file : X2A05123.459", "JOB1/No file : X2A05123.456"}));
  std::string shownButLogged = console.output;
  for (const std::string& line : done.logged) {
    // The position is asserted before the erase, since erasing at npos would throw. The two extra
    // bytes are the line end.
    const std::size_t at = shownButLogged.find(line + "\r\n");
    ASSERT_NE(at, std::string::npos) << line;
    shownButLogged.erase(at, line.size() + 2);
  }
  EXPECT_EQ(shownButLogged, doneConsole.output);
  EXPECT_TRUE(real.renames.empty());
  EXPECT_TRUE(real.logged.empty());
}

}  // namespace
}  // namespace volra::testing

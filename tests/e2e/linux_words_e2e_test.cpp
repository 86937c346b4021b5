// The Linux words, each a whole argument in lower case: --help, --version and
// --dry-run; every other spelling keeps the meaning it always had.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/run_volra.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

constexpr char kErrorLog[] = "VOLRA105.ERR";
constexpr char kVersionLine[] = "volra " VOLRA_VERSION "\n";

std::string header(const std::string& table = "MIXTURE") {
  return bannerScreen() + screenLines({"Tablefile : " + table});
}
std::string notFound() { return bannerScreen() + screenLines({"NOT FIND MIXTURE OR TABLE_FILE ."}) + usageScreen(); }

struct WordCase {
  const char* name;
  std::vector<std::string> args;
  std::string output;
  bool logCreated;
};

class LinuxWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(LinuxWords, AreWholeLowerCaseArguments) {
  const WordCase& c = GetParam();
  TempDir dir;
  dir.write("MIXTURE", "");
  dir.write("A.TXT", "");
  dir.write("B.TXT", "");
  const RunResult run = runVolra(dir.path(), c.args);
  EXPECT_EQ(run.output, c.output);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dir.exists(kErrorLog), c.logCreated);
}

INSTANTIATE_TEST_SUITE_P(
    Words, LinuxWords,
    ::testing::Values(
        WordCase{"Help", {"--help"}, bannerScreen() + helpScreen(), false},
        WordCase{"HelpWinsOverOptionError", {"-N", "A.TXT", "B.TXT", "--help"}, bannerScreen() + helpScreen(), false},
        WordCase{"HelpWinsOverVersion", {"--version", "--help"}, bannerScreen() + helpScreen(), false},
        WordCase{"HelpWinsOverDryRun", {"--dry-run", "--help", "A.TXT"}, bannerScreen() + helpScreen(), false},
        // Straight to standard output: its line end is the LF alone.
        WordCase{"Version", {"--version"}, kVersionLine, false},
        WordCase{"VersionIgnoresTheRest", {"-N", "A.TXT", "B.TXT", "--version"}, kVersionLine, false},
        // Other spellings are words like any other.
        WordCase{"UpperCaseHelpIsATableName", {"--HELP"}, notFound(), false},
        WordCase{"MixedCaseVersionIsATableName", {"--Version"}, notFound(), false},
        WordCase{"DoubleDashWordIsATableName", {"--X"}, notFound(), false},
        WordCase{"ShortWordIsNothing", {"-V"}, header(), true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The shell can pass more than a text holds: a failure like any other.
TEST(CommandLine, LongerThanATextEndsTheRunWithItsMessage) {
  TempDir dir;
  dir.write("MIXTURE", "");
  const RunResult run = runVolra(dir.path(), {"-N", std::string(40000, 'A')});
  EXPECT_EQ(run.output, screenLines({"", "Illegal function call"}));
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_FALSE(dir.exists(kErrorLog));
}

// ---- Dry runs -----------------------------------------------------------------

const std::string kFirst = "92/10/05 12:34:56 RECV FOO.LZH";
const std::string kSecond = "92/10/05 12:34:57 RECV FOO.LZH";
const std::string kGone = "92/10/05 12:34:58 RECV GONE.LZH";
const std::string kLogout = "92/10/05 12:35:00 LOGOUT";

class DryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("MIXTURE", screenLines({kFirst, kSecond, kGone, kLogout}));
    dir_.write("X2A05123.456", "first");
    dir_.write("X2A05123.457", "second");
  }
  std::vector<std::string> listing() const { return dir_.list(); }

  TempDir dir_;
};

// The run non-stop mode makes, shown line for line, with the log lines on
// the screen and the clash numbering of the planned renames, but without the
// bell the run rings at each rename; nothing on disk changes.
TEST_F(DryRun, ShowsTheNonStopRunAndChangesNothing) {
  dir_.write(kErrorLog, "old\r\n");
  const std::vector<std::string> before = listing();
  const RunResult dry = runVolra(dir_.path(), {"--dry-run"}, "xxxx");
  const std::string first = screenLines({kFirst, "conv. : X2A05123.456 → FOO.LZH"});
  const std::string second = screenLines({kSecond, "Find a same filename . ", "conv. : X2A05123.457 → FOO.000"});
  EXPECT_EQ(dry.output,
            header() + first + second +
                screenLines({kGone, "JOB1/No file : X2A05123.458", kLogout, "Dry run: 2 files would be renamed,",
                             "1 download file is missing, 0 records found no free name."}));
  EXPECT_EQ(dry.exitCode, 0);
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(dir_.read(kErrorLog), "old\r\n");

  // The run itself: the same screen but for the bells, the log line and the
  // sum.
  const RunResult real = runVolra(dir_.path(), {"-N"}, "xxxx");
  EXPECT_EQ(real.output, header() + first + "\x07" + second + "\x07" + screenLines({kGone, kLogout}));
  EXPECT_EQ(dir_.read("FOO.LZH"), "first");
  EXPECT_EQ(dir_.read("FOO.000"), "second");
}

TEST_F(DryRun, CreatesNoErrorLog) {
  ASSERT_EQ(runVolra(dir_.path(), {"--dry-run"}, "xxxx").exitCode, 0);
  EXPECT_FALSE(dir_.exists(kErrorLog));
}

// With -R and a table name: the reverse run over what the forward run left,
// where the second record finds its file already planned away.
TEST_F(DryRun, CombinesWithReverseAndATableName) {
  ASSERT_EQ(runVolra(dir_.path(), {"-N"}, "xxxx").exitCode, 0);
  const std::vector<std::string> before = listing();
  const RunResult dry = runVolra(dir_.path(), {"-R", "--dry-run", "-M", "mixture"}, "xxxx");
  EXPECT_EQ(dry.output,
            header() + screenLines({kFirst, "conv. : FOO.LZH → X2A05123.456", kSecond, "JOB2/No file : FOO.LZH", kGone,
                                    "JOB2/No file : GONE.LZH", kLogout, "Dry run: 1 file would be renamed,",
                                    "2 recognised files are missing, 0 records found no free name."}));
  EXPECT_EQ(listing(), before);
}

// A record whose name is held in all 129 numbers.
TEST_F(DryRun, CountsRecordsWithoutAFreeName) {
  dir_.write("FOO.LZH", "");
  for (int k = 0; k <= 128; ++k)
    dir_.write("FOO." + std::string(k < 10 ? "00" : k < 100 ? "0" : "") + std::to_string(k), "");
  const RunResult dry = runVolra(dir_.path(), {"--dry-run"}, "xxxx");
  EXPECT_TRUE(dry.output.ends_with(
      screenLines({"Dry run: 0 files would be renamed,", "1 download file is missing, 2 records found no free name."})))
      << dry.output.substr(dry.output.size() - 200);
}

// A name the file system refuses ends the dry run where it ends the run.
TEST_F(DryRun, MeetsTheFailuresOfTheRun) {
  dir_.write("MIXTURE", screenLines({kFirst, "92/10/05 12:34:57 RECV [FOO].LZH", kGone}));
  const std::vector<std::string> before = listing();
  const RunResult dry = runVolra(dir_.path(), {"--dry-run"}, "xxxx");
  EXPECT_EQ(dry.output, header() + screenLines({kFirst, "conv. : X2A05123.456 → FOO.LZH",
                                                "92/10/05 12:34:57 RECV [FOO].LZH", "", "Bad file name"}));
  EXPECT_EQ(dry.exitCode, 255);
  EXPECT_EQ(listing(), before);
}

}  // namespace
}  // namespace volra::testing

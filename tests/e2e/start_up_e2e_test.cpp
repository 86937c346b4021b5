// The start of a run: the command line, the choice of the table file, the
// banner and usage text, exactly as a user sees them.

#include <gtest/gtest.h>

#include <ostream>

#include "tests/e2e/e2e_support.h"
#include "tests/support/run_volra.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

// Each test runs the program once in a fresh directory and compares its whole output and exit code
// with text put together from shared screen helpers. The parameterised cases end with code 0, even
// those that show an option error or a missing table; the separate tests cover refusals that end
// with 255.
constexpr char kErrorLog[] = "VOLRA105.ERR";

struct StartUpCase {
  // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> files;  // empty files present in the directory
  std::string expectedScreen;
  // True in exactly the cases that reach the "Tablefile" line; help, option errors and a missing
  // table must leave no log behind.
  bool logCreated;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StartUpCase.
void PrintTo(const StartUpCase& c, std::ostream* os) { *os << c.name; }

class StartUp : public ::testing::TestWithParam<StartUpCase> {};

TEST_P(StartUp, ShowsTheScreenAndEndsNormally) {
  const StartUpCase& c = GetParam();
  TempDir dir;
  // An empty table holds no record, so no question is asked and the expected screen can stop at
  // the table's name.
  for (const auto& f : c.files) dir.write(f, "");
  const RunResult run = runVolra(dir.path(), c.args);
  EXPECT_EQ(run.output, c.expectedScreen);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dir.exists(kErrorLog), c.logCreated);
}

// The name is given as the screen shows it, in capitals: "log.txt" on the command line still
// expects "LOG.TXT".
std::string tableScreen(const std::string& table) { return bannerScreen() + screenLines({"Tablefile : " + table}); }
std::string notFoundScreen() {
  return bannerScreen() + screenLines({"NOT FIND MIXTURE OR TABLE_FILE ."}) + usageScreen();
}
std::string optionErrorScreen() { return bannerScreen() + screenLines({"Option error"}) + usageScreen(); }

// "-NOW" expects the not-found screen although MIXTURE is there: a word taken as a table name
// rules out the default, while the short "AB" leaves it in force.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartUp,
    ::testing::Values(
        StartUpCase{"NoArgumentsUsesMixture", {}, {"MIXTURE"}, tableScreen("MIXTURE"), true},
        StartUpCase{"MixtureFoundInLowerCase", {}, {"mixture"}, tableScreen("MIXTURE"), true},
        StartUpCase{"OptionBeforeName", {"-N", "LOG.TXT"}, {"LOG.TXT"}, tableScreen("LOG.TXT"), true},
        StartUpCase{"OptionAfterName", {"log.txt", "/n"}, {"log.txt"}, tableScreen("LOG.TXT"), true},
        StartUpCase{"AllOptionsAndName", {"-n", "-R", "/m", "LOG.TXT"}, {"LOG.TXT"}, tableScreen("LOG.TXT"), true},
        StartUpCase{
            "HelpIgnoresLaterWords", {"-H", "LOG.TXT", "X", "Y"}, {"LOG.TXT"}, bannerScreen() + usageScreen(), false},
        StartUpCase{"QuestionMarkIsHelp", {"-?"}, {"MIXTURE"}, bannerScreen() + usageScreen(), false},
        StartUpCase{"SlashLowerHIsHelp",
                    {"LOG.TXT", "/h", "MORE.TXT", "THIRD.TXT"},
                    {"LOG.TXT"},
                    bannerScreen() + usageScreen(),
                    false},
        StartUpCase{"ShortWordIsNoFileName", {"AB"}, {"MIXTURE"}, tableScreen("MIXTURE"), true},
        StartUpCase{
            "ThreeFileNames", {"A.TXT", "B.TXT", "C.TXT"}, {"A.TXT", "B.TXT", "C.TXT"}, optionErrorScreen(), false},
        StartUpCase{"TwoFileNames", {"A.TXT", "B.TXT"}, {"A.TXT", "B.TXT"}, optionErrorScreen(), false},
        StartUpCase{"MissingTable", {"LOG.TXT"}, {"OTHER.TXT"}, notFoundScreen(), false},
        StartUpCase{"MissingMixture", {}, {}, notFoundScreen(), false},
        StartUpCase{"NowIsNonStopAndATableName", {"-NOW"}, {"MIXTURE"}, notFoundScreen(), false},
        StartUpCase{"BlankArgumentsAreSkipped", {"", "  ", "LOG.TXT"}, {"LOG.TXT"}, tableScreen("LOG.TXT"), true}),
    [](const ::testing::TestParamInfo<StartUpCase>& testCase) { return std::string(testCase.param.name); });

// "LONGNAME9" has nine characters, one more than a DOS base name may have. MIXTURE is present to
// show that a refused name does not fall back to it.
TEST(StartUpFailure, RefusedTableNameEndsTheRunWithItsMessage) {
  TempDir dir;
  dir.write("MIXTURE", "");
  const RunResult run = runVolra(dir.path(), {"LONGNAME9.TXT"});
  EXPECT_EQ(run.output, bannerScreen() + screenLines({"", "Bad file name"}));
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_FALSE(dir.exists(kErrorLog));
}

// The table's line comes before the message, so the clash appears only once the table has been
// chosen.
TEST(StartUpFailure, TableThatIsTheErrorLogIsAlreadyOpen) {
  TempDir dir;
  dir.write(kErrorLog, "");
  const RunResult run = runVolra(dir.path(), {kErrorLog});
  EXPECT_EQ(run.output, tableScreen(kErrorLog) + screenLines({"", "File already open"}));
  EXPECT_EQ(run.exitCode, 255);
}

// The directory is empty, yet the not-found screen and code 0 of MissingTable are not expected:
// the drive letter decides first.
TEST(StartUpFailure, DriveLetterIsUnavailable) {
  TempDir dir;
  const RunResult run = runVolra(dir.path(), {"A:LOG.TXT"});
  EXPECT_EQ(run.output, bannerScreen() + screenLines({"", "Device unavailable"}));
  EXPECT_EQ(run.exitCode, 255);
}

}  // namespace
}  // namespace volra::testing

#include "app/volra_run.h"

#include <gtest/gtest.h>

#include <string>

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
  EXPECT_EQ(runVolra(console, files, CommandLine{SjisText(c.tail), {}}), c.exitCode);
  EXPECT_EQ(files.closeCount, 1);
  EXPECT_EQ(console.colour, Colour::white);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunEndsTest,
    ::testing::Values(EndCase{"TableEnd", "-N", {"x"}, kExitNormal},
                      EndCase{"Usage", "-H", {}, kExitNormal},
                      EndCase{"QuitDialogue", "", {"\x1b", "Y"}, kExitNormal},
                      EndCase{"KeyPastEndOfInput", "", {}, kExitFailure},
                      EndCase{"TableMissing", "LOG.TXT", {}, kExitNormal}),
    [](const ::testing::TestParamInfo<EndCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace volra::testing

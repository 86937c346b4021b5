// Names from the table stay beneath the current directory: a sub-directory
// is a way down, a symbolic link on the way is not, even to a directory
// inside.  Such a name ends the run with "Path not found", and nothing moves
// on either side of the link.

#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/run_volra.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

struct WayCase {
  const char* name;
  std::string recordName;  // the name word of the one record, for X2A05123.456
  std::string linkTarget;  // what LINK points to: "sub", or "outside" for a directory elsewhere
  std::vector<std::string> subAfter;
  int exitCode;
  std::string ending;  // the screen after the record's line
};
void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

class WayDown : public ::testing::TestWithParam<WayCase> {};

TEST_P(WayDown, OnlyRealDirectoriesLeadThere) {
  const WayCase& c = GetParam();
  TempDir dir;
  TempDir outside;
  dir.makeDirectories("sub");
  dir.write("X2A05123.456", "download");
  const std::string target = c.linkTarget == "outside" ? outside.path() : "sub";
  ASSERT_EQ(::symlink(target.c_str(), (dir / "link").c_str()), 0);
  const std::string record = "92/10/05 12:34:56 RECV " + c.recordName;
  dir.write("MIXTURE", screenLines({record}));

  const RunResult run = runVolra(dir.path(), {"-N"}, "\n\n");
  EXPECT_EQ(run.output, bannerScreen() + screenLines({"Tablefile : MIXTURE", record}) + c.ending);
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(dir.list("sub"), c.subAfter);
  EXPECT_EQ(outside.list(), std::vector<std::string>{});
  EXPECT_EQ(dir.exists("X2A05123.456"), c.subAfter.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WayDown,
    ::testing::Values(
        WayCase{"SubDirectory",
                "SUB\\BAR.LZH",
                "sub",
                {"BAR.LZH"},
                0,
                screenLines({"conv. : X2A05123.456 → SUB\\BAR.LZH"}) + "\x07"},
        WayCase{"LinkToASubDirectory", "LINK\\FOO.LZH", "sub", {}, 255, screenLines({"", "Path not found"})},
        WayCase{"LinkToADirectoryElsewhere", "link\\foo.lzh", "outside", {}, 255, screenLines({"", "Path not found"})}),
    [](const ::testing::TestParamInfo<WayCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace volra::testing

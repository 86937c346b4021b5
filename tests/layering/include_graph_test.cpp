/*
 * Tests the include checker in two stages: first its parts on small literal inputs (table parsing,
 * room lookup, circles, include scanning), then the whole check on a temporary tree and on the
 * real source tree. The fixture writes files into a TempDir and runs checkIncludes over them with
 * graph_ or a changed copy of it. The last test takes its graph from ARCHITECTURE.md instead, so
 * an edit to that table or to an include of the product can make it fail.
 */
#include "tests/layering/include_graph.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace volra::layering {
namespace {

using testing::TempDir;
using Rooms = std::vector<std::string>;

// Gives each finding its own indented line in a failure message; no findings give an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// ---- The table -----------------------------------------------------------------

const char kArchitecture[] =
    "# How it is built\n"
    "\n"
    "| Folder | Library |\n"
    "|---|---|\n"
    "| `app/` | `volra_app` |\n"
    "\n"
    "## Which way the includes run\n"
    "\n"
    "```\n"
    "| not | a row |\n"
    "# not a heading\n"
    "```\n"
    "\n"
    "| Room | May include |\n"
    "|---|---|\n"
    "| `text` | \u2014 |\n"
    "| `dos` | `text` |\n"
    "| `platform/linux` | `platform`, `dos`, `terminal`, `text` |\n"
    "| `terminal` | `text` |\n"
    "| `platform` |  |\n"
    "| `names` | - |\n"
    "\n"
    "Nothing includes upwards.\n"
    "\n"
    "## Ending a run\n"
    "\n"
    "| Key | Effect |\n"
    "|---|---|\n"
    "| `Y` | renames |\n";

// The sample has a table before the section, a fenced block inside it with a row and a "#" line,
// and a table after the next heading; none of these may reach the graph. A long dash, an empty
// cell and "-" must each give an empty list.
TEST(RoomTableTest, ReadsEveryRowOfItsSectionOnly) {
  const RoomGraph graph = readRoomTable(kArchitecture);
  const RoomGraph expected{
      {"text", {}},           {"dos", {"text"}}, {"platform/linux", {"platform", "dos", "terminal", "text"}},
      {"terminal", {"text"}}, {"platform", {}},  {"names", {}}};
  EXPECT_EQ(graph, expected);
}

TEST(RoomTableTest, FailsWithoutItsSectionOrRowsOrWithARoomTwice) {
  // Only one word of the heading differs and the table is sound, so nothing but the missing
  // section can cause the throw.
  const std::string noSection = "## Which way the files run\n| Room | May include |\n|---|---|\n| `text` | - |\n";
  // The header and the line under it do not count as rows, and the next heading ends the section.
  const std::string noRows = "## Which way the includes run\n| Room | May include |\n|---|---|\n\n## Next\n";
  const std::string twice =
      "## Which way the includes run\n| Room | May include |\n|---|---|\n| `text` | - |\n| `text` | `dos` |\n";
  const std::string oneCell = "## Which way the includes run\n| Room | May include |\n|---|---|\n| `text` |\n";
  for (const std::string& markdown : {noSection, noRows, twice, oneCell}) {
    EXPECT_THROW((void)readRoomTable(markdown), std::runtime_error) << markdown;
  }
}

TEST(RoomTableTest, RoomOfAPathIsTheLongestStatedFolderOfIt) {
  const RoomGraph graph{{"platform", {}}, {"platform/linux", {}}, {"text", {}}};
  EXPECT_EQ(roomOf(graph, "platform/linux/linux_files.cpp"), "platform/linux");
  EXPECT_EQ(roomOf(graph, "platform/file_services.h"), "platform");
  // Only platform/linux is stated below platform here, so a windows path falls back to the shorter
  // room.
  EXPECT_EQ(roomOf(graph, "platform/windows/windows_files.cpp"), "platform");
  EXPECT_EQ(roomOf(graph, "text/sjis_text.h"), "text");
  EXPECT_EQ(roomOf(graph, "textual/x.h"), "");
  // Without a slash the path is a file named like the room, not something inside it.
  EXPECT_EQ(roomOf(graph, "text"), "");
  EXPECT_EQ(roomOf(graph, "main.cpp"), "");
}

TEST(RoomTableTest, CirclesAreRoomsThatReachEachOther) {
  EXPECT_EQ(circlesOf({{"app", {"dos", "text"}}, {"dos", {"text"}}, {"text", {}}}), std::vector<Rooms>{});
  // d reaches a, but nothing leads back to d, so it stays out of the circle.
  EXPECT_EQ(circlesOf({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}, {"d", {"a"}}}), (std::vector<Rooms>{{"a", "b", "c"}}));
  // A room that lists itself is a circle of one; x has no row and so leads nowhere.
  EXPECT_EQ(circlesOf({{"a", {"a"}}, {"b", {"c"}}, {"c", {"b", "x"}}}), (std::vector<Rooms>{{"a"}, {"b", "c"}}));
}

TEST(RoomTableTest, QuotedIncludesOnly) {
  // The accepted lines cover spaces around "#", a trailing comment and a CR LF ending, whose "\r"
  // must not stick to the name. The refused ones hold a quoted path in a comment or in another
  // directive.
  const std::string source =
      "#include \"text/a.h\"\n"
      "#include <vector>\n"
      "  #  include \"dos/b.h\"  // why\n"
      "// #include \"in/a/comment.h\" is no include\n"
      "#define X \"not/an/include.h\"\n"
      "#include \"c.h\"\r\n";
  EXPECT_EQ(quotedIncludes(source), (std::vector<std::string>{"text/a.h", "dos/b.h", "c.h"}));
}

// ---- A tree held to a table ------------------------------------------------------

class IncludeCheckTest : public ::testing::Test {
 protected:
  void file(const std::string& path, const std::string& text) {
    const std::size_t slash = path.rfind('/');
    // For "main.cpp" rfind gives npos, and substr(0, npos) would be the whole name, making a
    // folder where the file has to go.
    if (slash != std::string::npos) dir_.makeDirectories(path.substr(0, slash));
    dir_.write(path, text);
  }

  const RoomGraph graph_{{"text", {}}, {"dos", {"text"}}, {"platform", {"text"}}, {"platform/linux", {"platform"}}};
  TempDir dir_;
};

TEST_F(IncludeCheckTest, ProductFilesAreTheSourcesOutsideTestsFuzzBenchAndBuildTrees) {
  // build-tests is left out for the CMakeCache.txt in it, not for its name. main.cpp counts
  // although it lies in no folder, as productFiles knows nothing of rooms.
  for (const char* path : {"text/a.h", "text/a.cpp", "text/a_test.cpp", "tests/support/s.cpp", "fuzz/f.cpp",
                           "bench/b.cpp", "build-tests/CMakeCache.txt", "build-tests/gen/g.cpp", ".git/x.cpp",
                           "dos/notes.txt", "dos/deep/er.h", "main.cpp"}) {
    file(path, "");
  }
  EXPECT_EQ(productFiles(dir_.path()),
            (std::vector<std::string>{"dos/deep/er.h", "main.cpp", "text/a.cpp", "text/a.h"}));
}

TEST_F(IncludeCheckTest, AGoodTreeHasNoFindings) {
  file("text/a.h", "");
  file("dos/b.h", "#include \"text/a.h\"\n");
  file("dos/b.cpp", "#include \"dos/b.h\"\n#include \"text/a.h\"\n#include <string>\n");
  file("platform/linux/l.cpp", "#include \"platform/p.h\"\n");
  file("platform/p.h", "#include \"text/a.h\"\n");
  // This include names no file, but a *_test.cpp is not read, so it adds neither a finding nor a
  // count.
  file("text/a_test.cpp", "#include \"tests/support/anything.h\"\n");
  const Findings findings = checkIncludes(dir_.path(), graph_);
  EXPECT_EQ(findings.files, 5u);
  // One from dos/b.h, two from dos/b.cpp and one from each platform file; <string> is not counted.
  EXPECT_EQ(findings.includesChecked, 5u);
  EXPECT_TRUE(findings.wrongWay.empty()) << joined(findings.wrongWay);
  EXPECT_TRUE(findings.unstated.empty()) << joined(findings.unstated);
  EXPECT_TRUE(findings.missing.empty()) << joined(findings.missing);
  EXPECT_TRUE(findings.unknownRooms.empty()) << joined(findings.unknownRooms);
  EXPECT_TRUE(findings.circles.empty());
}

TEST_F(IncludeCheckTest, EachFaultIsFoundAndNamed) {
  file("text/a.h", "#include \"dos/b.h\"\n");                      // upwards
  // dos may include text, so this is reported as missing and not as running the wrong way.
  file("dos/b.h", "#include \"text/gone.h\"\n");                   // no such file
  file("dos/c.cpp", "#include \"platform/linux/l.h\"\n");          // a room dos may not include
  file("platform/p.h", "#include \"platform/linux/l.h\"\n");       // the narrower room is a room of its own
  file("platform/linux/l.h", "#include \"tests/support/t.h\"\n");  // no room at all
  file("tests/support/t.h", "");
  file("extra/e.cpp", "#include \"text/a.h\"\n");  // a folder no row states
  // A copy, as graph_ must stay without the circle for the second check below. With dos in the row
  // of text, the include in text/a.h is allowed in this first run.
  RoomGraph graph = graph_;
  graph["text"] = {"dos", "files"};  // a circle, and a room no row states
  const Findings findings = checkIncludes(dir_.path(), graph);
  // The order is that of the sorted paths. tests/support/t.h exists, so its include is listed here
  // and not under missing.
  EXPECT_EQ(findings.wrongWay, (std::vector<std::string>{
                                   "dos/c.cpp includes platform/linux/l.h: dos may not include platform/linux",
                                   "platform/linux/l.h includes tests/support/t.h, which is in no room of the table",
                                   "platform/p.h includes platform/linux/l.h: platform may not include platform/linux",
                               }));
  EXPECT_EQ(findings.missing, (std::vector<std::string>{"dos/b.h includes text/gone.h, which is no file"}));
  EXPECT_EQ(findings.unstated, (std::vector<std::string>{"extra/e.cpp: its folder is no room of the table"}));
  EXPECT_EQ(findings.unknownRooms, (std::vector<std::string>{"text lists files, which no row states"}));
  EXPECT_EQ(findings.circles, (std::vector<Rooms>{{"dos", "text"}}));

  // Without the circle, text including dos runs the wrong way.
  const Findings upwards = checkIncludes(dir_.path(), graph_);
  EXPECT_NE(std::find(upwards.wrongWay.begin(), upwards.wrongWay.end(),
                      "text/a.h includes dos/b.h: text may not include dos"),
            upwards.wrongWay.end())
      << joined(upwards.wrongWay);
}

// ---- The program itself ----------------------------------------------------------

TEST(IncludeLayering, ProductIncludesRunTheWayArchitectureMdStates) {
  const std::filesystem::path root = VOLRA_SOURCE_DIR;
  std::ifstream in(root / "ARCHITECTURE.md", std::ios::binary);
  // Stops here, since an unreadable file would give an empty text and readRoomTable would then
  // throw over a missing section.
  ASSERT_TRUE(in) << "no ARCHITECTURE.md in " << root;
  const RoomGraph graph = readRoomTable(std::string(std::istreambuf_iterator<char>(in), {}));
  const Findings findings = checkIncludes(root, graph);
  std::cout << "[ layering ] " << findings.includesChecked << " includes checked in " << findings.files
            << " product files of " << graph.size() << " rooms; " << findings.wrongWay.size()
            << " running the wrong way, " << findings.circles.size() << " circles\n";
  // An empty tree would give no findings, and the checks below would pass without having read
  // anything.
  EXPECT_GT(findings.includesChecked, 0u);
  EXPECT_TRUE(findings.wrongWay.empty()) << "includes running the wrong way:\n" << joined(findings.wrongWay);
  EXPECT_TRUE(findings.circles.empty()) << findings.circles.size() << " circles in the table";
  EXPECT_TRUE(findings.unstated.empty()) << "product files in folders no row states:\n" << joined(findings.unstated);
  EXPECT_TRUE(findings.missing.empty()) << "includes of no file:\n" << joined(findings.missing);
  EXPECT_TRUE(findings.unknownRooms.empty()) << joined(findings.unknownRooms);
}

}  // namespace
}  // namespace volra::layering

// FakeFiles and the system's real files (the DOS file view over the Linux or
// the Windows host) run through one table of cases, so that the fake the logic
// tests rely on keeps to the rules of the real file services.

#include "tests/support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/host_platform.h"
#include "tests/support/sjis.h"
#include "tests/support/temp_dir.h"
#include "text/run_stop.h"

namespace volra::testing {
namespace {

namespace fs = std::filesystem;

// Each value stands for one FileServices call in outcomeOf. A value added here needs its own case
// there, since a step that matches no case does nothing and still reports "ok".
enum class Op { find, holds, rename, openLog, openTable, log, closeAll };

// One call; names and lines are written in UTF-8.
struct Step {
  // The call decides how name is read: a file name for most, the line of text for log, and nothing
  // at all for closeAll, where the cases leave it empty.
  Op op;
  std::string name;
  std::string other = "";  // the new name of a rename
};

// A directory tree, one entry a line, sorted: "sub/" for a directory, "name"
// for an empty file and "name: contents" for any other.  Host names in UTF-8.
using Tree = std::vector<std::string>;

// One row of the table. Its steps run in order on one FileServices object, so a log or table
// opened by one step is still open for the next, until a closeAll. The same outcomes and the same
// final tree are expected of the fake and of the real files.
struct Case {
  const char* name;
  Tree before;
  std::vector<Step> steps;
  // What each step gave, joined by " | ": findFile's name in quotes, holdsFile's
  // "yes" or "no", "ok"
  // for any other call, or the message a failure ended the run with.
  std::string outcomes;
  // The tree after the steps; empty for unchanged.
  Tree after = {};
};
// GoogleTest finds this by the argument's type and prints the case's name in its messages; without
// it the parameter would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Turns a RunFailure into its message, so a refused call is a result like any other and the steps
// after it still run. That lets one case list many refusals in a row. An exception of another type
// is not caught and fails the test.
std::string outcomeOf(FileServices& files, const Step& step) {
  try {
    switch (step.op) {
      case Op::find:
        // The quotes make a search that found nothing visible as ''. The name comes back in
        // Shift-JIS and is converted, since the expected outcomes are written in UTF-8.
        return "'" + utf8(files.findFile(sjis(step.name)).bytes()) + "'";
      // A name that is merely not held gives "no", but a malformed one still throws: "FOO.*" gives
      // "no", while "..000" gives "Bad file name".
      case Op::holds:
        return files.holdsFile(sjis(step.name)) ? "yes" : "no";
      // The one step that uses other. A new name differing from the old only in case is the same
      // DOS name and so is taken: X2A05123.456 to x2a05123.456 gives "File already exists".
      case Op::rename:
        files.renameFile(sjis(step.name), sjis(step.other));
        break;
      // A missing log is made at opening, not at the first line: TableAndLogAreTwoFiles logs
      // nothing after opening VOLRA105.ERR, yet its final tree holds that file, empty.
      case Op::openLog:
        files.openLog(sjis(step.name));
        break;
      // The encoding returned is dropped, so these cases compare only whether the table opens, not
      // how its text would be read.
      case Op::openTable:
        (void)files.openTable(sjis(step.name));
        break;
      // An end mark is cut off by the first logged line, not by opening:
      // LogWithNothingLoggedIsLeftAsItWas opens and closes the log, and its mark and the bytes
      // after it stay.
      case Op::log:
        files.logLine(sjis(step.name));
        break;
      // Closing with nothing open is no failure: OpenFilesCannotBeRenamed closes twice, gets "ok"
      // both times, and its renames then succeed.
      case Op::closeAll:
        files.closeAll();
        break;
    }
    return "ok";
  } catch (const RunFailure& failure) {
    return failure.message;
  }
}

// Searching for FOO.LZH and then for a missing file gives "'FOO.LZH' | ''". A find that found
// nothing still adds its two quotes, so the check for an empty string picks out only the first
// step.
std::string outcomesOf(FileServices& files, const std::vector<Step>& steps) {
  std::string outcomes;
  for (const Step& step : steps) {
    if (!outcomes.empty()) outcomes += " | ";
    outcomes += outcomeOf(files, step);
  }
  return outcomes;
}

// An entry of a Tree: its path (ending in "/" for a directory) and contents.
std::pair<std::string, std::string> entryOf(const std::string& line) {
  // Only the first ": " separates, so contents may hold more of them. "foo.lzh: existing" gives
  // the path "foo.lzh" and the contents "existing"; bytes such as CR LF or an end mark are kept as
  // they are.
  const std::size_t colon = line.find(": ");
  if (colon == std::string::npos) return {line, ""};
  return {line.substr(0, colon), line.substr(colon + 2)};
}

// The reverse of entryOf. An empty file gets no colon, so that it compares equal to the bare name
// written in a case.
std::string lineOf(const std::string& path, const std::string& contents) {
  return contents.empty() ? path : path + ": " + contents;
}

// Cases list their entries in any order and a directory walk has no fixed order, so both sides are
// put in byte order before comparing: "foo.lzh", "Bar.Lzh", "README" becomes "Bar.Lzh", "README",
// "foo.lzh".
Tree sorted(Tree tree) {
  std::sort(tree.begin(), tree.end());
  return tree;
}

// The fake's paths are Shift-JIS, so contents are looked up by the path as given and only the line
// shown is converted. Sorting comes after the conversion, because the byte order of Shift-JIS
// names can differ from that of the same names in UTF-8.
Tree treeOf(const FakeFiles& files) {
  Tree tree;
  for (const std::string& path : files.paths()) {
    tree.push_back(path.back() == '/' ? utf8(path) : lineOf(utf8(path), *files.contents(path)));
  }
  return sorted(tree);
}

Tree treeOf(const TempDir& dir) {
  Tree tree;
  // The bytes are copied into a u8string so that the path is read as UTF-8 on every host. From a
  // plain string, Windows would read them in its own code page.
  const fs::path root(std::u8string(dir.path().begin(), dir.path().end()));
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The generic form has "/" between names on Windows too, as the lines of a Tree do. The bytes
    // then go back to a plain string to be compared with them.
    const std::u8string relative = fs::relative(entry.path(), root).generic_u8string();
    const std::string path(relative.begin(), relative.end());
    tree.push_back(entry.is_directory() ? path + "/" : lineOf(path, dir.read(path)));
  }
  return sorted(tree);
}

// Holds no state: each case builds its own FakeFiles and temporary directory in the test body, so
// the cases can run in any order.
class SharedRules : public ::testing::TestWithParam<Case> {};

// Builds the tree of the case twice, in memory and on disk, then runs the steps on each. The two
// are not compared with each other but with the same expected values, so a failure shows which
// side strayed. The checks are EXPECTs, so a mismatch in the fake does not keep the real files
// from being tried.
TEST_P(SharedRules, FakeAndRealFilesAgree) {
  const Case& c = GetParam();
  // An empty after stands for the starting tree, so a case whose steps should leave no entry at
  // all cannot be written this way.
  const Tree after = c.after.empty() ? sorted(c.before) : sorted(c.after);

  FakeFiles fake;
  TempDir dir;
  for (const std::string& line : c.before) {
    const auto [path, contents] = entryOf(line);
    if (path.back() == '/') {
      // The fake gets the directory without its final slash, "sub/" as "sub", and in Shift-JIS,
      // while the directory on disk gets the UTF-8 path.
      fake.addDirectory(sjis(path.substr(0, path.size() - 1)));
      dir.makeDirectories(path);
    } else {
      // Only the name is converted; contents go in as the bytes written in the case. That is why
      // LogIsCreatedUnderItsUpperCaseName calls sjis() itself for the Japanese line it expects.
      fake.addFile(sjis(path), contents);
      const std::size_t slash = path.rfind('/');
      // addFile makes missing directories on the way, but on disk they are made here first:
      // "Sub/inner.lzh" needs "Sub" before the file can be written.
      if (slash != std::string::npos) dir.makeDirectories(path.substr(0, slash));
      // Where the file system ignores case, writing "FOO.LZH" after "foo.lzh" reaches the same
      // file and leaves one entry for two lines. Reading the tree back below shows that.
      dir.write(path, contents);
    }
  }
  {
    // Both blocks make the same two checks, so the trace tells in a failure message which side it
    // came from.
    SCOPED_TRACE("FakeFiles");
    EXPECT_EQ(outcomesOf(fake, c.steps), c.outcomes);
    EXPECT_EQ(treeOf(fake), after);
  }
  // Names that differ only in case are one name to a file system that
  // ignores case: there the tree cannot be made, and only the fake is held
  // to the case.
  if (treeOf(dir) != sorted(c.before)) GTEST_SKIP() << "this file system cannot hold the tree of the case";
  {
    SCOPED_TRACE("real files");
    // The tree is read while this object still exists and may hold the log open, so logged lines
    // must have reached the disk without a closeAll. LogOfAnyCaseIsAppendedTo depends on that.
    const std::unique_ptr<FileServices> real = makeHostFiles(dir.path());
    EXPECT_EQ(outcomesOf(*real, c.steps), c.outcomes);
    EXPECT_EQ(treeOf(dir), after);
  }
}

// The two mark cases fix the edge of the search for an end mark. "x", the mark and 127 bytes make
// 129 in all; the last 128 begin with the mark, so the text is cut to "x" before "NEW". With 128
// bytes after the mark it lies just outside them and stays. Among the wildcards, "*" has no
// extension and finds README, while "*.*" finds BAR.LZH. The lambda turns each name into part of a
// test name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Files, SharedRules,
    ::testing::Values(
        // ---- Finding files
        Case{"FindsAnyCaseUnderTheUpperCaseName",
             {"foo.lzh", "Bar.Lzh", "README", "ｆｏｏ.txt"},
             {{Op::find, "FOO.LZH"},
              {Op::find, "foo.lzh"},
              {Op::find, "BAR.LZH"},
              {Op::find, "README."},
              {Op::find, "ＦＯＯ.TXT"},
              {Op::find, "ｆｏｏ.txt"},
              {Op::find, "NONE.LZH"}},
             "'FOO.LZH' | 'FOO.LZH' | 'BAR.LZH' | 'README' | 'ＦＯＯ.TXT' | 'ＦＯＯ.TXT' | ''"},
        // A name is held only as findFile gives it back: in stored form,
        // without a directory part or a wildcard, naming an ordinary file.
        Case{"HoldsOnlyTheStoredNameOfAnOrdinaryFile",
             {"foo.lzh", "ＦＯＯ.TXT", "dir.lzh/", "sub/", "sub/inner.lzh"},
             {{Op::holds, "FOO.LZH"},
              {Op::holds, "foo.lzh"},
              {Op::holds, "ＦＯＯ.TXT"},
              {Op::holds, "NONE.LZH"},
              {Op::holds, "DIR.LZH"},
              {Op::holds, "SUB\\INNER.LZH"},
              {Op::holds, "INNER.LZH"},
              {Op::holds, "FOO.*"},
              {Op::holds, ""},
              {Op::holds, "..000"},
              {Op::holds, "FOO.LZH "}},
             "yes | no | yes | no | no | no | no | no | no | Bad file name | no"},
        Case{"NamesAreBroughtTo83Form",
             {"longfile.nam", "ソフト.doc"},
             {{Op::find, "longfilename"}, {Op::find, "ソフト.document"}, {Op::find, "LONGFILE"}},
             "'LONGFILE.NAM' | 'ソフト.DOC' | ''"},
        Case{"WildcardsGiveTheFirstMatchInNameOrder",
             {"x2a05123.456", "foo.lzh", "bar.lzh", "README"},
             {{Op::find, "*.LZH"},
              {Op::find, "X2A?5123.*"},
              {Op::find, "*"},
              {Op::find, "FOO?.LZH"},
              {Op::find, ""},
              {Op::find, "."},
              {Op::find, "*.*"},
              {Op::find, "*.DOC"}},
             "'BAR.LZH' | 'X2A05123.456' | 'README' | 'FOO.LZH' | 'BAR.LZH' | 'BAR.LZH' | 'BAR.LZH' | ''"},
        Case{"HostNamesThatAreNot83NamesAreInvisible",
             {".profile", "longfilename.txt", "a.b.c", "x.lzhx", "foo+.txt"},
             {{Op::find, ""}, {Op::find, "LONGFILE.TXT"}, {Op::find, "X.LZH"}, {Op::find, "*.*"}},
             "'' | '' | '' | ''"},
        Case{"DirectoriesNeverMatch",
             {"dir.lzh/", "sub/"},
             {{Op::find, "DIR.LZH"}, {Op::find, "*.LZH"}, {Op::find, ""}, {Op::find, "SUB"}},
             "'' | '' | '' | ''"},
        Case{"LooksIntoSubDirectoriesOfAnyCase",
             {"root.txt", "Sub/", "Sub/inner.lzh"},
             {{Op::find, "SUB\\INNER.LZH"},
              {Op::find, "sub/inner.lzh"},
              {Op::find, "SUB\\"},
              {Op::find, "SUB\\."},
              {Op::find, "SUB\\.."},
              {Op::find, "SUB\\..\\ROOT.TXT"},
              {Op::find, "NONE\\INNER.LZH"},
              {Op::find, "ROOT.TXT\\INNER.LZH"},
              {Op::find, "S*\\INNER.LZH"}},
             "'INNER.LZH' | 'INNER.LZH' | 'INNER.LZH' | 'INNER.LZH' | 'ROOT.TXT' | 'ROOT.TXT' | '' | '' | ''"},
        Case{"RefusedNamesEndTheRun",
             {"root.txt"},
             {{Op::find, "A:ROOT.TXT"},
              {Op::find, "..000"},
              {Op::find, ".LZH"},
              {Op::find, "LONGNAME9.TXT"},
              {Op::find, "ROOT|.TXT"},
              {Op::find, "A.B.C"},
              {Op::find, "\\ROOT.TXT"},
              {Op::find, "..\\ROOT.TXT"},
              {Op::find, "SUB\\..\\..\\ROOT.TXT"}},
             "Device unavailable | Bad file name | Bad file name | Bad file name | Bad file name | Bad file name"
             " | Path not found | Path not found | Path not found"},

        // ---- Renaming
        Case{"RenameGivesTheUpperCaseName",
             {"x2a05123.456: download"},
             {{Op::rename, "X2A05123.456", "foo.lzh"},
              {Op::find, "X2A05123.456"},
              {Op::find, "FOO.LZH"},
              {Op::rename, "FOO.LZH", "ソフト.document"},
              {Op::rename, "ソフト.DOC", "README."}},
             "ok | '' | 'FOO.LZH' | ok | ok",
             {"README: download"}},
        Case{"RenameTakesTheSmallestOfNamesDifferingInCase",
             {"foo.lzh: lower", "FOO.LZH: upper"},
             {{Op::rename, "foo.lzh", "BAR.LZH"}, {Op::find, "FOO.LZH"}},
             "ok | 'FOO.LZH'",
             {"BAR.LZH: upper", "foo.lzh: lower"}},
        Case{"RenameNeverReplacesAnyEntry",
             {"x2a05123.456: download", "foo.lzh: existing", "dir.lzh/"},
             {{Op::rename, "X2A05123.456", "FOO.LZH"},
              {Op::rename, "X2A05123.456", "Foo.Lzh"},
              {Op::rename, "X2A05123.456", "DIR.LZH"},
              {Op::rename, "X2A05123.456", "x2a05123.456"},
              {Op::rename, "FOO.LZH", "foo.lzh"}},
             "File already exists | File already exists | File already exists | File already exists"
             " | File already exists"},
        Case{"RenameFailuresOfMissingAndUnfitNames",
             {"a.lzh", "dir.lzh/"},
             {{Op::rename, "NONE.LZH", "B.LZH"},
              {Op::rename, "DIR.LZH", "B.LZH"},
              {Op::rename, ".", "B.LZH"},
              {Op::rename, "NONE\\A.LZH", "B.LZH"},
              {Op::rename, "A.LZH", "NONE\\B.LZH"},
              {Op::rename, "A.LZH", "A.LZH\\B.LZH"},
              {Op::rename, "A.LZH", "."},
              {Op::rename, "A.LZH", "B*.LZH"},
              {Op::rename, "A?.LZH", "B.LZH"},
              {Op::rename, "NONE.LZH", "..000"},
              {Op::rename, "A.LZH", ""},
              {Op::rename, "A.LZH", "C:B.LZH"},
              {Op::rename, "A.LZH", "..\\B.LZH"},
              {Op::rename, "\\A.LZH", "B.LZH"}},
             "File not found | File not found | File not found | Path not found | Path not found | Path not found"
             " | File already exists | Bad file name | Bad file name | Bad file name | Bad file name"
             " | Device unavailable | Path not found | Path not found"},
        Case{"RenamesBetweenDirectories",
             {"sub/", "sub/foo.lzh: foo"},
             {{Op::rename, "SUB\\FOO.LZH", "FOO.LZH"},
              {Op::rename, "FOO.LZH", "sub/bar.lzh"},
              {Op::find, "SUB\\BAR.LZH"},
              {Op::find, "FOO.LZH"}},
             "ok | ok | 'BAR.LZH' | ''",
             {"sub/", "sub/BAR.LZH: foo"}},
        Case{"OpenFilesCannotBeRenamed",
             {"mixture: table"},
             {{Op::openLog, "VOLRA105.ERR"},
              {Op::openTable, "MIXTURE"},
              {Op::rename, "MIXTURE", "OTHER"},
              {Op::rename, "volra105.err", "OTHER"},
              {Op::closeAll, ""},
              {Op::closeAll, ""},
              {Op::rename, "MIXTURE", "OTHER"},
              {Op::rename, "VOLRA105.ERR", "ERRORS"}},
             "ok | ok | File already open | File already open | ok | ok | ok | ok",
             {"ERRORS", "OTHER: table"}},

        // ---- Opening the table and the log
        Case{"TableAndLogAreTwoFiles",
             {"mixture: table"},
             {{Op::openTable, "MIXTURE"},
              {Op::openLog, "mixture"},
              {Op::log, "lost"},
              {Op::openLog, "VOLRA105.ERR"},
              {Op::openTable, "volra105.err"}},
             "ok | File already open | Bad file number | ok | File already open",
             {"VOLRA105.ERR", "mixture: table"}},
        Case{"TableOpeningFailures",
             {"dirtable/", "real"},
             {{Op::openTable, ""},
              {Op::openTable, "NONE"},
              {Op::openTable, "DIRTABLE"},
              {Op::openTable, "REAL\\"},
              {Op::openTable, "NONE\\REAL"},
              {Op::openTable, "*"},
              {Op::openTable, "RE?L"},
              {Op::openTable, "B:REAL"},
              {Op::openTable, "\\REAL"},
              {Op::openTable, "real"}},
             "Bad file name or number | File not found | File not found | Path not found | Path not found"
             " | Bad file name | Bad file name | Device unavailable | Path not found | ok"},
        Case{"LogIsCreatedUnderItsUpperCaseName",
             {},
             {{Op::openLog, "volra105.err"}, {Op::log, "JOB1/No file : X2A05123.456"}, {Op::log, "No conv. : A→B"}},
             "ok | ok | ok",
             {"VOLRA105.ERR: JOB1/No file : X2A05123.456\r\n" + sjis("No conv. : A→B") + "\r\n"}},
        Case{"LogOfAnyCaseIsAppendedTo",
             {"volra105.err: old\r\n"},
             {{Op::openLog, "VOLRA105.ERR"}, {Op::log, "new"}},
             "ok | ok",
             {"volra105.err: old\r\nnew\r\n"}},
        Case{"LogLinesReplaceAnEndMarkAndWhatFollows",
             {"VOLRA105.ERR: OLD\x1A\x1Ajunk"},
             {{Op::openLog, "VOLRA105.ERR"}, {Op::log, "NEW"}, {Op::log, "TWO"}},
             "ok | ok | ok",
             {"VOLRA105.ERR: OLDNEW\r\nTWO\r\n"}},
        Case{"LogMarkWithin128BytesOfTheEnd",
             {"VOLRA105.ERR: x\x1A" + std::string(127, 'b')},
             {{Op::openLog, "VOLRA105.ERR"}, {Op::log, "NEW"}},
             "ok | ok",
             {"VOLRA105.ERR: xNEW\r\n"}},
        Case{"LogMarkBeforeItsLast128BytesStays",
             {"VOLRA105.ERR: \x1A" + std::string(128, 'b')},
             {{Op::openLog, "VOLRA105.ERR"}, {Op::log, "NEW"}},
             "ok | ok",
             {"VOLRA105.ERR: \x1A" + std::string(128, 'b') + "NEW\r\n"}},
        Case{"LogWithNothingLoggedIsLeftAsItWas",
             {"VOLRA105.ERR: OLD\x1Ajunk"},
             {{Op::openLog, "VOLRA105.ERR"}, {Op::closeAll, ""}, {Op::log, "late"}},
             "ok | ok | Bad file number"},
        Case{"LogOpeningFailures",
             {"volra105.err/"},
             {{Op::openLog, "VOLRA105.ERR"},
              {Op::openLog, ""},
              {Op::openLog, "NONE\\VOLRA105.ERR"},
              {Op::openLog, "*.ERR"},
              {Op::openLog, "..\\VOLRA105.ERR"}},
             "Permission denied | Bad file name | Path not found | Bad file name | Path not found"}),
    [](const ::testing::TestParamInfo<Case>& testCase) { return std::string(testCase.param.name); });

// What the fake alone offers: building a tree and reading it back.
TEST(FakeFilesTest, TreeIsBuiltAndReadBackByHostPath) {
  FakeFiles files;
  files.addFile("sub/deeper/foo.lzh", "one");
  // The second call replaces the contents and adds no entry.
  files.addFile("sub/deeper/foo.lzh", "two");
  files.addDirectory("empty");
  // "sub/" and "sub/deeper/" were never added by name; they came with the file.
  EXPECT_EQ(files.paths(), (std::vector<std::string>{"empty/", "sub/", "sub/deeper/", "sub/deeper/foo.lzh"}));
  EXPECT_EQ(files.contents("sub/deeper/foo.lzh"), "two");
  EXPECT_EQ(files.contents("SUB/DEEPER/FOO.LZH"), std::nullopt) << "host names are exact";
  EXPECT_EQ(files.contents("sub/deeper"), std::nullopt) << "a directory has no contents";
  // A file cannot serve as a directory on the way, and on the next line a directory's name cannot
  // be given to a file.
  EXPECT_THROW(files.addFile("sub/deeper/foo.lzh/x"), std::invalid_argument);
  EXPECT_THROW(files.addFile("empty"), std::invalid_argument);
}

// The records the logic tests check, in the program's own names.
TEST(FakeFilesTest, RecordsWhatTheProgramDid) {
  FakeFiles files;
  // The host names are lower case on purpose: the records expected below are upper case, which
  // shows that they hold the DOS names and not the host's.
  files.addFile("mixture");
  files.addFile("sub/x2a05123.456");
  // Must be set before openTable, because the host takes the lines at the moment the file is
  // opened. The file "mixture" is itself empty, so "first" can only come from here.
  files.tableLines = {SjisText("first")};
  files.openLog("volra105.err");
  files.openTable("mixture");
  files.logLine("line");
  files.renameFile("sub\\x2a05123.456", "sub\\foo.lzh");
  EXPECT_FALSE(files.tableAtEnd());
  EXPECT_EQ(files.readTableLine(), SjisText("first"));
  // One line was given, so reading it brings the table to its end.
  EXPECT_TRUE(files.tableAtEnd());
  files.closeAll();
  EXPECT_EQ(files.logName, "VOLRA105.ERR");
  EXPECT_EQ(files.tableName, "MIXTURE");
  EXPECT_EQ(files.logged, std::vector<std::string>{"line"});
  EXPECT_EQ(files.renames, (std::vector<std::pair<std::string, std::string>>{{"SUB\\X2A05123.456", "SUB\\FOO.LZH"}}));
  EXPECT_EQ(files.closeCount, 1);
}

// Lines are read only while a table is open.
TEST(FakeFilesTest, TableLinesNeedAnOpenTable) {
  FakeFiles files;
  files.addFile("MIXTURE");
  files.tableLines = {SjisText("line")};
  // With no table open the answer is "at end", not a failure, even though lines are waiting in
  // tableLines.
  EXPECT_TRUE(files.tableAtEnd());
  files.openTable("MIXTURE");
  EXPECT_FALSE(files.tableAtEnd());
  files.closeAll();
  EXPECT_TRUE(files.tableAtEnd());
  // Reading after the close gives an empty line and does not throw.
  EXPECT_EQ(files.readTableLine(), SjisText());
  // Opening copies the lines and leaves the queue as it was, so a table opened again would give
  // the same line once more.
  EXPECT_EQ(files.tableLines.size(), 1u);
}

}  // namespace
}  // namespace volra::testing

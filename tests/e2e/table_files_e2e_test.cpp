// Tables and names as users have them on Linux: Japanese names cut to whole
// characters, LF line ends, tables saved as UTF-8, long names without a ".",
// and a table file named anywhere, the way the shell names files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/run_volra.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

constexpr char kErrorLog[] = "VOLRA105.ERR";

std::string header(const std::string& table) { return bannerScreen() + screenLines({"Tablefile : " + table}); }

std::string renamed(const std::string& line, const std::string& source, const std::string& target) {
  return screenLines({line, "conv. : " + source + " → " + target}) + "\x07";
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

// An absolute path as a user of the program under test types it: under wine,
// a Windows path on drive Z:, which wine gives the root of the file system.
std::string typedAbsolute(const std::string& path) {
  if (volraEmulator().empty()) return path;
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

void makeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
}

// ---- Names cut to whole characters ------------------------------------------

// The 8-byte cut of the stem drops a double-byte character that would
// straddle it, so the name keeps its extension and is what the screen shows.
TEST(WholeCharacterNames, StemCutNeverSplitsACharacter) {
  TempDir dir;
  const std::string kana = "92/10/05 12:34:57 RECV Aあいうえ.TXT";
  const std::string kanji = "92/10/05 12:34:58 RECV ABCｱ漢字漢字.LZH";
  dir.write("MIXTURE", screenLines({kana, kanji}));
  dir.write("X2A05123.457", "kana");
  dir.write("X2A05123.458", "kanji");
  const RunResult run = runVolra(dir.path(), {"-N"}, "xx");
  EXPECT_EQ(run.output, header("MIXTURE") + renamed(kana, "X2A05123.457", "Aあいう.TXT") +
                            renamed(kanji, "X2A05123.458", "ABCｱ漢字.LZH"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dir.list(), sorted({"ABCｱ漢字.LZH", "Aあいう.TXT", "MIXTURE", kErrorLog}));
  EXPECT_EQ(dir.read("Aあいう.TXT"), "kana");
  EXPECT_EQ(dir.read("ABCｱ漢字.LZH"), "kanji");
}

// A name word of 32 KB without a ".": its first three characters stand for
// the extension, and the whole word, cut to 8 bytes, for the stem.
TEST(WholeCharacterNames, LongNameWithoutADot) {
  TempDir dir;
  const std::string line = "92/10/05 12:34:56 RECV LZH" + std::string(32000, 'A');
  dir.write("MIXTURE", line + "\r\n");
  dir.write("X2A05123.456", "");
  const RunResult run = runVolra(dir.path(), {"-N"}, "x");
  EXPECT_EQ(run.output, header("MIXTURE") + renamed(line, "X2A05123.456", "LZHAAAAA.LZH"));
  EXPECT_TRUE(dir.exists("LZHAAAAA.LZH"));
}

// 0x9F is the last lead byte of its range: the "a" after it is its second
// byte, not a letter to upper-case ("\x9F\x41" would be another kanji).
TEST(WholeCharacterNames, LastLeadByteOfItsRangeKeepsItsSecondByte) {
  TempDir dir;
  const std::string line = "92/10/05 12:34:56 RECV 歛.lzh";  // "\x9F\x61"
  dir.write("MIXTURE", screenLines({line}));
  dir.write("X2A05123.456", "kanji");
  const RunResult run = runVolra(dir.path(), {"-N"}, "x");
  EXPECT_EQ(run.output, header("MIXTURE") + renamed(line, "X2A05123.456", "歛.LZH"));
  EXPECT_EQ(dir.list(), sorted({"MIXTURE", kErrorLog, "歛.LZH"}));
  EXPECT_EQ(dir.read("歛.LZH"), "kanji");
}

// ---- Line ends --------------------------------------------------------------

struct LineEndCase {
  const char* name;
  std::string table;
  std::string screen;  // after the Tablefile line
  std::vector<std::string> files;
};

class LineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, EndTheLinesOfATable) {
  const LineEndCase& c = GetParam();
  TempDir dir;
  dir.write("MIXTURE", c.table);
  dir.write("X2A05123.456", "");
  dir.write("X2A05123.457", "");
  const RunResult run = runVolra(dir.path(), {"-N"}, std::string(10, 'x'));
  EXPECT_EQ(run.output, header("MIXTURE") + c.screen);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dir.list(), sorted(c.files));
  EXPECT_EQ(dir.read(kErrorLog), "");
}

const std::string kFoo = "92/10/05 12:34:56 RECV FOO.LZH";
const std::string kBar = "92/10/05 12:34:57 RECV BAR.LZH";

INSTANTIATE_TEST_SUITE_P(
    Tables, LineEnds,
    ::testing::Values(LineEndCase{"LfOnly",
                                  kFoo + "\n" + kBar + "\n",
                                  renamed(kFoo, "X2A05123.456", "FOO.LZH") + renamed(kBar, "X2A05123.457", "BAR.LZH"),
                                  {"BAR.LZH", "FOO.LZH", "MIXTURE", kErrorLog}},
                      LineEndCase{"LfThenCrIsAnEmptyLine",
                                  kFoo + "\n\r" + kBar,
                                  renamed(kFoo, "X2A05123.456", "FOO.LZH") + renamed(kBar, "X2A05123.457", "BAR.LZH"),
                                  {"BAR.LZH", "FOO.LZH", "MIXTURE", kErrorLog}},
                      // The name word ends in a lead byte, whose line still ends at the LF:
                      // it names no file, and the next line is a record of its own.
                      LineEndCase{"LfAfterALeadByte",
                                  "92/10/05 12:34:57 RECV X\x82\n" + kFoo + "\n",
                                  "92/10/05 12:34:57 RECV X\x82\r\n" + renamed(kFoo, "X2A05123.456", "FOO.LZH"),
                                  {"FOO.LZH", "MIXTURE", kErrorLog, "X2A05123.457"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// More LF-ended lines than one text could hold: every record is read.
TEST(LineEndsLong, LfOnlyTableBeyondTheLengthOfAText) {
  TempDir dir;
  std::string table;
  std::string screen;
  const std::string note = "92/10/05 12:34:59 RECV NOTES.DOC";  // outside the extension list
  while (table.size() <= 40000) {
    table += note + "\n";
    screen += screenLines({note});
  }
  dir.write("MIXTURE", table + kFoo + "\n");
  dir.write("X2A05123.456", "");
  const RunResult run = runVolra(dir.path(), {"-N"}, std::string(2000, 'x'));
  EXPECT_EQ(run.output, header("MIXTURE") + screen + renamed(kFoo, "X2A05123.456", "FOO.LZH"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(dir.exists("FOO.LZH"));
}

// ---- UTF-8 tables -------------------------------------------------------------

// A table saved as UTF-8 gives the names it holds, not their bytes read as
// Shift-JIS; a character Shift-JIS lacks becomes "?" and in a name "_".
TEST(Utf8Tables, AreReadAsTheirCharacters) {
  TempDir dir;
  const std::string game = "92/10/05 12:34:56 RECV ゲーム.LZH";
  const std::string cafe = "92/10/05 12:34:57 RECV café.TXT";
  dir.write("LOG.TXT", game + "\n" + cafe + "\n");
  dir.write("X2A05123.456", "game");
  dir.write("X2A05123.457", "cafe");
  const RunResult run = runVolra(dir.path(), {"-N", "-M", "LOG.TXT"}, "xx");
  EXPECT_EQ(run.output, header("LOG.TXT") + screenLines({"(UTF-8 table)"}) +
                            renamed(game, "X2A05123.456", "ゲーム.LZH") +
                            renamed("92/10/05 12:34:57 RECV caf?.TXT", "X2A05123.457", "CAF_.TXT"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dir.list(), sorted({"CAF_.TXT", "LOG.TXT", kErrorLog, "ゲーム.LZH"}));
}

// ---- Tables in every Japanese encoding ----------------------------------------

// Each table names one file, in the encoding given; the guess reads it as
// written, and the option names the encoding instead.
TEST(EncodedTables, AreReadInTheirOwnEncoding) {
  struct Case {
    const char* what;
    std::string name;  // the name's bytes, as the table holds them
    std::vector<std::string> options;
    std::string notice;  // the line after "Tablefile :", if any
    std::string shown;   // the name as the record line shows it (UTF-8)
    std::string target;  // the file's new name (UTF-8)
  };
  const std::vector<Case> cases = {
      {"Shift-JIS valid as UTF-8", "\xC3\xBD.LZH", {}, "", "ﾃｽ.LZH", "ﾃｽ.LZH"},
      {"Shift-JIS valid as UTF-8, longer", "IQ!\xDD\x82\x58V.LZH", {}, "", "IQ!ﾝ９V.LZH", "IQ!ﾝ９V.LZH"},
      {"Latin-1 UTF-8 is read as Shift-JIS", "caf\xC3\xA9.TXT", {}, "", "cafﾃｩ.TXT", "CAFﾃｩ.TXT"},
      {"EUC-JP full-width forms", "\xA3\xC4\xA3\xCF\xA3\xC3.TXT", {}, "(EUC-JP table)", "ＤＯＣ.TXT", "ＤＯＣ.TXT"},
      {"EUC-JP kanji and half-width katakana",
       "\xC6\xFC\xCB\xDC\x8E\xB6\x8E\xC5.TXT",
       {},
       "(EUC-JP table)",
       "日本ｶﾅ.TXT",
       "日本ｶﾅ.TXT"},
      {"UTF-8", "\xE3\x81\x82.TXT", {}, "(UTF-8 table)", "あ.TXT", "あ.TXT"},
      {"named UTF-8", "caf\xC3\xA9.TXT", {"--table-encoding=utf-8"}, "(UTF-8 table)", "caf?.TXT", "CAF_.TXT"},
      {"named EUC-JP", "\xC3\xBD.LZH", {"--table-encoding=EUC-JP"}, "(EUC-JP table)", "箪.LZH", "箪.LZH"},
      {"named Shift-JIS",
       "\xA3\xC4\xA3\xCF\xA3\xC3.TXT",
       {"--table-encoding=shift-jis"},
       "",
       "｣ﾄ｣ﾏ｣ﾃ.TXT",
       "｣ﾄ｣ﾏ｣ﾃ.TXT"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("LOG.TXT", "92/10/05 12:34:56 RECV " + c.name + "\n");
    dir.write("X2A05123.456", "download");
    std::vector<std::string> args = c.options;
    for (const char* word : {"-N", "-M", "LOG.TXT"}) args.emplace_back(word);
    const RunResult run = runVolra(dir.path(), args, "xx");
    const std::string notice = c.notice.empty() ? "" : screenLines({c.notice});
    EXPECT_EQ(run.output,
              header("LOG.TXT") + notice + renamed("92/10/05 12:34:56 RECV " + c.shown, "X2A05123.456", c.target))
        << c.what;
    EXPECT_EQ(run.exitCode, 0) << c.what;
    EXPECT_EQ(dir.list(), sorted({"LOG.TXT", kErrorLog, c.target})) << c.what;
  }
}

TEST(EncodedTables, AnEncodingTheProgramDoesNotKnowIsAnOptionError) {
  TempDir dir;
  dir.write("LOG.TXT", "92/10/05 12:34:56 RECV FOO.LZH\n");
  dir.write("X2A05123.456", "download");
  const RunResult run = runVolra(dir.path(), {"--table-encoding=latin-1", "-N", "LOG.TXT"}, "xx");
  EXPECT_EQ(run.output, bannerScreen() + screenLines({"Option error"}) + usageScreen());
  EXPECT_EQ(dir.list(), sorted({"LOG.TXT", "X2A05123.456"}));
}

// The characters whose JIS and Microsoft mappings differ, ¥ among them: a
// UTF-8 table naming them gives names, never a path ("A¥B.TXT" is not
// "A\B.TXT"), and every record after them is reached.
TEST(EncodedTables, NoCharacterOfAUtf8TableBecomesASeparator) {
  struct Case {
    const char* inTable;
    const char* target;
  };
  const std::vector<Case> cases = {
      {"¥", "￥"}, {"‾", "￣"}, {"〜", "～"}, {"−", "－"}, {"‖", "∥"},
      {"—", "―"},  {"¢", "￠"}, {"£", "￡"},  {"¬", "￢"},
  };
  TempDir dir;
  std::string table;
  std::vector<std::string> expected = {"LOG.TXT", kErrorLog, "LAST.TXT"};
  int n = 0;
  for (const Case& c : cases) {
    const std::string time = "12:34:" + std::to_string(10 + n);
    table += "92/10/05 " + time + " RECV A" + c.inTable + "B.TXT\n";
    dir.write("X2A05123." + std::to_string(410 + n), "file");
    expected.push_back(std::string("A") + c.target + "B.TXT");
    ++n;
  }
  table += "92/10/05 12:34:59 RECV LAST.TXT\n";
  dir.write("X2A05123.459", "last");
  dir.write("LOG.TXT", table);
  const RunResult run = runVolra(dir.path(), {"-N", "-M", "LOG.TXT"}, std::string(20, 'x'));  // a key for each poll
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.find("Path not found"), std::string::npos);
  EXPECT_EQ(dir.list(), sorted(expected));
}

// ---- A table anywhere ---------------------------------------------------------

// The directory the run is in ("work"), with a download file and a
// sub-directory, next to another directory that holds tables.
class TableNames : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((base_ / "work").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((base_ / "work/sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((base_ / "other").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((base_ / "other/sub").c_str(), 0755), 0);
    base_.write("work/X2A05123.456", "download");
  }

  RunResult run(const std::vector<std::string>& args) { return runVolra(work(), args, "xx"); }
  std::string work() const { return base_ / "work"; }
  // The table's screen after its Tablefile line, and the rename it makes.
  static std::string foo() { return renamed(kFoo, "X2A05123.456", "FOO.LZH"); }

  TempDir base_;
};

TEST_F(TableNames, HostPathsAsTheShellGivesThem) {
  base_.write("other/LOG.TXT", kFoo + "\r\n");
  base_.write("work/download-log.txt", kFoo + "\r\n");
  struct Case {
    std::string word;
    std::string shown;
  };
  const std::string absolute = base_ / "other/LOG.TXT";
  const std::vector<Case> cases = {
      {"../other/LOG.TXT", "../other/LOG.TXT"},
      {absolute, absolute},
      {"download-log.txt", "download-log.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    base_.write("work/X2A05123.456", "download");
    const RunResult result = run({"-N", "-M", c.word});
    EXPECT_EQ(result.output, header(c.shown) + foo());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(base_.read("work/FOO.LZH"), "download");
    ::unlink((base_ / "work/FOO.LZH").c_str());
    EXPECT_TRUE(base_.exists("work/" + std::string(kErrorLog)));
    EXPECT_FALSE(base_.exists("other/" + std::string(kErrorLog))) << "the log stays in the current directory";
  }
}

// A path with a blank, which the DOS reading would part into two words, is
// one argument that names the table, shown as typed; an argument with a
// blank that names no file, or a directory, is read as DOS reads it.
TEST_F(TableNames, HostPathWithABlank) {
  const std::string line = "92/10/05 92-10-05 12:34:56 RECV FOO.LZH";
  base_.write("other/My Table.txt", line + "\r\n");
  base_.write("other/表 1.txt", line + "\r\n");
  ASSERT_EQ(::mkdir((base_ / "other/My Dir").c_str(), 0755), 0);
  for (const std::string& word : {typedAbsolute(base_ / "other/My Table.txt"), std::string("../other/表 1.txt")}) {
    SCOPED_TRACE(word);
    base_.write("work/X2A05123.456", "download");
    const RunResult result = run({"-N", word});
    EXPECT_EQ(result.output, header(word) + renamed(line, "X2A05123.456", "FOO.LZH"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(base_.read("work/FOO.LZH"), "download");
    ::unlink((base_ / "work/FOO.LZH").c_str());
  }
  for (const std::string word : {"../other/No Table.txt", "../other/My Dir"}) {
    SCOPED_TRACE(word);
    const RunResult result = run({"-N", word});
    EXPECT_EQ(result.output, bannerScreen() + screenLines({"Option error"}) + usageScreen());
    EXPECT_EQ(result.exitCode, 0);
  }
}

// Names from a table elsewhere still mean the current directory.
TEST_F(TableNames, NamesFromATableElsewhereStayInTheCurrentDirectory) {
  const std::string line = "92/10/05 12:34:56 RECV SUB\\FOO.LZH";
  base_.write("other/LOG.TXT", line + "\r\n");
  const RunResult result = run({"-N", "-M", "../other/LOG.TXT"});
  EXPECT_EQ(result.output, header("../other/LOG.TXT") + renamed(line, "X2A05123.456", "SUB\\FOO.LZH"));
  EXPECT_EQ(base_.list("work/sub"), std::vector<std::string>{"FOO.LZH"});
  EXPECT_TRUE(base_.list("other/sub").empty());
}

TEST_F(TableNames, SymbolicLinksToATable) {
  base_.write("other/LOG.TXT", kFoo + "\r\n");
  makeLink("../other/LOG.TXT", base_ / "work/LINK.TXT");
  makeLink("../other/LOG.TXT", base_ / "work/MIXTURE");
  RunResult result = run({"-N", "-M", "LINK.TXT"});
  EXPECT_EQ(result.output, header("LINK.TXT") + foo());
  ASSERT_EQ(::rename((base_ / "work/FOO.LZH").c_str(), (base_ / "work/X2A05123.456").c_str()), 0);
  result = run({"-N"});
  EXPECT_EQ(result.output, header("MIXTURE") + foo());
  EXPECT_EQ(base_.read("other/LOG.TXT"), kFoo + "\r\n") << "the table itself stays as it was";
}

// The DOS reading comes first: a name it finds is the table, even where the
// shell's name would give another file.
TEST_F(TableNames, DosReadingComesFirst) {
  base_.write("work/LOG.TXT", kFoo + "\r\n");
  base_.write("work/log.txt", "92/10/05 12:34:56 RECV LOWER.LZH\r\n");
  base_.write("work/LONGTABL.ENA", kFoo + "\r\n");
  base_.write("work/longtablename", "92/10/05 12:34:56 RECV LONG.LZH\r\n");
  for (const std::string word : {"log.txt", "longtablename"}) {
    SCOPED_TRACE(word);
    base_.write("work/X2A05123.456", "download");
    const RunResult result = run({"-N", "-M", word});
    EXPECT_EQ(result.output, header(upper(word)) + foo());
    ::unlink((base_ / "work/FOO.LZH").c_str());
  }
}

// When neither reading names a file, the DOS reading's outcome stands.
TEST_F(TableNames, NeitherReadingFindsTheTable) {
  ASSERT_EQ(::mkfifo((base_ / "work/fifo-table").c_str(), 0644), 0);
  struct Case {
    std::string word;
    std::string screen;  // after the banner
    int exitCode;
  };
  const std::string notFound = screenLines({"NOT FIND MIXTURE OR TABLE_FILE ."}) + usageScreen();
  const std::vector<Case> cases = {
      {"none.txt", notFound, 0},
      {"../other/NONE.TXT", screenLines({"", "Path not found"}), 255},
      {base_ / "other", screenLines({"", "Path not found"}), 255},
      {"download-log.txt", screenLines({"", "Bad file name"}), 255},
      {"fifo-table", notFound, 0},  // no regular file
      {"../other", screenLines({"", "Path not found"}), 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const RunResult result = run({"-N", c.word});
    EXPECT_EQ(result.output, bannerScreen() + c.screen);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_FALSE(base_.exists("work/" + std::string(kErrorLog)));
  }
}

// The error log named by a host path is still the open error log.
TEST_F(TableNames, HostPathToTheErrorLogIsAlreadyOpen) {
  base_.write("work/VOLRA105.ERR", "old\r\n");
  for (const std::string& word : {std::string("../work/VOLRA105.ERR"), base_ / "work/VOLRA105.ERR"}) {
    SCOPED_TRACE(word);
    const RunResult result = run({"-N", word});
    EXPECT_EQ(result.output, header(word) + screenLines({"", "File already open"}));
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(base_.read("work/VOLRA105.ERR"), "old\r\n");
  }
}

}  // namespace
}  // namespace volra::testing

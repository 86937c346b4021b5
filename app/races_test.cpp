// Another program's changes to the directory while volra runs, made right
// after volra's own first change or while it waits for a key: each must be
// seen by the next record's decision, on a host whose notices tell every
// change, on one whose notices tell only the program's own (FUSE, with the
// test's changes standing for another machine's), and on one without
// notices (stamps only).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/table_scan.h"
#include "files/no_replace_rename.h"
#include "tests/support/fakes.h"
#include "tests/support/sjis.h"
#include "text/run_stop.h"

namespace volra::testing {
namespace {

using Notices = FakeHost::Notices;

enum class Moment {
  afterFirstChange,  // right after volra's first rename, before its next look
  whileWaiting,      // while volra waits for the first record's key
  // after the second record's look, as its rename begins: the host's
  // notices tell that the change came first
  beforeSecondRename,
};

struct Race {
  const char* name;
  bool reverse;
  std::vector<std::string> before;  // the files before the run
  std::function<void(FakeHost&)> change;
  std::vector<std::string> after;  // every entry after the run
  std::vector<std::string> logged;
  bool clash = false;         // "Find a same filename . " is shown
  std::string contents = "";  // of each file before the run
};

// Two records: 12:34:56 names A.LZH (X2A05123.456), 12:34:57 names B.LZH
// (X2A05123.457).
const std::vector<Race>& races() {
  static const std::vector<Race> kRaces = {
      {"the target made",
       false,
       {"X2A05123.456", "X2A05123.457"},
       [](FakeHost& host) { host.addFile("B.LZH"); },
       {"A.LZH", "B.000", "B.LZH"},
       {},
       true},
      {"the target made in lower case",
       false,
       {"X2A05123.456", "X2A05123.457"},
       [](FakeHost& host) { host.addFile("b.lzh"); },
       {"A.LZH", "B.000", "b.lzh"},
       {},
       true},
      {"the first free number made",
       false,
       {"X2A05123.456", "X2A05123.457", "B.LZH"},
       [](FakeHost& host) { host.addFile("B.000"); },
       {"A.LZH", "B.000", "B.001", "B.LZH"},
       {},
       true},
      {"the download file removed",
       false,
       {"X2A05123.456", "X2A05123.457"},
       [](FakeHost& host) { host.removeEntry("X2A05123.457"); },
       {"A.LZH"},
       {"JOB1/No file : X2A05123.457"}},
      {"the missing download file made",
       false,
       {"X2A05123.456"},
       [](FakeHost& host) { host.addFile("X2A05123.457"); },
       {"A.LZH", "B.LZH"},
       {}},
      {"the clashing name removed",
       false,
       {"X2A05123.456", "X2A05123.457", "B.LZH"},
       [](FakeHost& host) { host.removeEntry("B.LZH"); },
       {"A.LZH", "B.LZH"},
       {}},
      {"the download file renamed to lower case",
       false,
       {"X2A05123.456", "X2A05123.457"},
       [](FakeHost& host) { host.renameEntry("X2A05123.457", "x2a05123.457"); },
       {"A.LZH", "B.LZH"},
       {}},
      {"-R: the download name made in lower case",
       true,
       {"A.LZH", "B.LZH"},
       [](FakeHost& host) { host.addFile("x2a05123.457"); },
       {"B.LZH", "X2A05123.456", "x2a05123.457"},
       {}},
      {"-R: the download name made",
       true,
       {"A.LZH", "B.LZH"},
       [](FakeHost& host) { host.addFile("X2A05123.457"); },
       {"B.LZH", "X2A05123.456", "X2A05123.457"},
       {}},
      {"-R: the recognised file removed",
       true,
       {"A.LZH", "B.LZH"},
       [](FakeHost& host) { host.removeEntry("B.LZH"); },
       {"X2A05123.456"},
       {"JOB2/No file : B.LZH"}},
      // As another run, stopped, leaves it (files/no_replace_rename.h): the
      // size the clashing file was listed with no longer holds.
      {"the clashing file replaced by the placeholder of the rename",
       false,
       {"X2A05123.456", "X2A05123.457", "B.LZH"},
       [](FakeHost& host) {
         host.removeEntry("B.LZH");
         host.addFile("B.LZH", files::placeholderMark("X2A05123.457"));
       },
       {"A.LZH", "B.LZH"},
       {},
       false,
       "a file"},
  };
  return kRaces;
}

struct Setting {
  Notices notices;
  Moment moment;
};

class RaceTest : public ::testing::TestWithParam<Setting> {};

TEST_P(RaceTest, TheNextDecisionSeesAnotherProgramsChange) {
  for (const Race& race : races()) {
    FakeConsole console;
    FakeFiles files;
    FakeHost& host = files.fakeHost();
    host.notices = GetParam().notices;
    for (const std::string& name : race.before) host.addFile(name, race.contents);
    host.addFile("MIXTURE");
    files.openLog("VOLRA105.ERR");
    for (const char* line : {"92/10/05 12:34:56 RECV A.LZH", "92/10/05 12:34:57 RECV B.LZH"}) {
      files.tableLines.push_back(SjisText(line));
    }
    (void)files.openTable("MIXTURE");
    // The table holds its lines from its opening on; a file opened later
    // (a placeholder read) gives its own contents.
    files.tableLines.clear();
    bool changed = false;
    auto changeOnce = [&] {
      if (!std::exchange(changed, true)) race.change(host);
    };
    Modes modes{.reverse = race.reverse, .mixtureMode = true};
    int renames = 0;
    if (GetParam().moment == Moment::beforeSecondRename) {
      // Only a record that is renamed has a rename to race.
      if (race.after == std::vector<std::string>{"A.LZH", "B.LZH"} && race.before.size() == 1) continue;
      host.beforeMove = [&](FakeHost::Move move, const std::string&) {
        if (move == FakeHost::Move::renameNoReplace && ++renames == 2) changeOnce();
      };
      modes.nonStop = true;
      console.inputEnds = false;
    } else if (GetParam().moment == Moment::afterFirstChange) {
      host.afterProgramChange = changeOnce;
      modes.nonStop = true;
      console.inputEnds = false;
    } else {
      console.whileWaiting = changeOnce;
      for (int i = 0; i < 4; ++i) console.keys.push_back(SjisText("Y"));
    }
    try {
      tableScan(console, files, modes);
    } catch (const RunEnd&) {
    }
    EXPECT_TRUE(changed) << race.name;
    std::vector<std::string> after;
    for (const std::string& path : host.paths()) {
      if (path != "MIXTURE" && path != "VOLRA105.ERR") after.push_back(path);
    }
    EXPECT_EQ(after, race.after) << race.name << "\n" << console.output;
    EXPECT_EQ(files.logged, race.logged) << race.name;
    // Raced before its rename, a record may have found a clash that went.
    if (GetParam().moment != Moment::beforeSecondRename) {
      EXPECT_EQ(console.output.find("Find a same filename") != std::string::npos, race.clash) << race.name;
    }
  }
}

// Where only stamps tell another program's change, one made between the
// program's own change and the stamp right after it is the window that
// remains: those hosts are raced while the program waits.
const Setting kSettings[] = {
    {Notices::all, Moment::afterFirstChange}, {Notices::all, Moment::beforeSecondRename},
    {Notices::all, Moment::whileWaiting},     {Notices::ownOnly, Moment::whileWaiting},
    {Notices::none, Moment::whileWaiting},
};

std::string settingName(const ::testing::TestParamInfo<Setting>& info) {
  const char* notices[] = {"NoNotices", "AllNotices", "OwnNotices"};
  const char* moments[] = {"AfterOwnChange", "WhileWaiting", "BeforeTheRename"};
  return std::string(notices[static_cast<int>(info.param.notices)]) + moments[static_cast<int>(info.param.moment)];
}

INSTANTIATE_TEST_SUITE_P(Hosts, RaceTest, ::testing::ValuesIn(kSettings), settingName);

// A host that folds more than the DOS rules do (NTFS, exFAT and FAT fold
// Greek): Α.TXT is taken once α.TXT exists, though the DOS view shows it
// free.  The name counts as taken when a file holds it; a directory holding
// it still ends the run.
TEST(FoldingHostTest, ANameTheHostCallsTakenIsTaken) {
  const std::string lowerAlpha = "\x83\xbf.TXT";  // α.TXT
  const std::string upperAlpha = "\x83\x9f.TXT";  // Α.TXT
  struct Case {
    const char* name;
    bool directory;  // α.TXT a directory made before the run, not the first record's file
    std::vector<std::string> after;
    std::string failure;
  };
  const Case cases[] = {
      {"a file", false, {"LAST.LZH", "\x83\x9f.000", lowerAlpha}, ""},
      {"a directory", true, {"X2A05123.402", "X2A05123.403", lowerAlpha + "/"}, "File already exists"},
  };
  for (const Case& c : cases) {
    FakeConsole console;
    FakeFiles files;
    FakeHost& host = files.fakeHost();
    host.foldsCase = true;
    host.notices = Notices::all;
    if (c.directory) {
      host.addDirectory(lowerAlpha);
    } else {
      host.addFile("X2A05123.401");
    }
    host.addFile("X2A05123.402");
    host.addFile("X2A05123.403");
    host.addFile("MIXTURE");
    files.openLog("VOLRA105.ERR");
    for (const std::string& line : {"92/10/05 12:34:01 RECV " + lowerAlpha, "92/10/05 12:34:02 RECV " + upperAlpha,
                                    std::string("92/10/05 12:34:03 RECV LAST.LZH")}) {
      files.tableLines.push_back(SjisText(line));
    }
    (void)files.openTable("MIXTURE");
    console.inputEnds = false;
    std::string failure;
    try {
      tableScan(console, files, Modes{.nonStop = true, .mixtureMode = true});
    } catch (const RunFailure& f) {
      failure = f.message;
    }
    EXPECT_EQ(failure, c.failure) << c.name;
    std::vector<std::string> after;
    for (const std::string& path : host.paths()) {
      if (path != "MIXTURE" && path != "VOLRA105.ERR") after.push_back(path);
    }
    EXPECT_EQ(after, c.after) << c.name << "\n" << console.output;
    if (!c.directory) {
      EXPECT_NE(console.output.find("Find a same filename . \r\nconv. : X2A05123.402 \x81\xa8 \x83\x9f.000"),
                std::string::npos)
          << console.output;
    }
  }
}

}  // namespace
}  // namespace volra::testing

// Another program changes the directory while volra runs: after volra's own
// change (its first rename) and before its next look, or while it waits for
// a key.  The run is paused under ptrace just after the system call that
// finished the first rename returned, and the test, as the other program,
// makes its change with plain system calls before the run goes on; or the
// run asks, its keys coming from a pipe one at a time, and the change is
// made while it waits.  Each case is tried a few times, for whatever the
// clocks decide differs from one run to the next.
//
// On ext4 and tmpfs volra learns of the change from the kernel's notices; on
// bindfs and exFAT (FUSE) it also compares the directory's stamps.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/fs/fs_fixture.h"
#include "tests/fs/traced_run.h"

namespace volra::testing {
namespace {

using namespace std::chrono_literals;

const FsCase kRaceFileSystems[] = {
    {"Ext4", FsKind::ext4, RenameWay::noReplace, "Disk full"},
    {"Tmpfs", FsKind::tmpfs, RenameWay::noReplace, "Disk full"},
    {"Bindfs", FsKind::bindfs, RenameWay::linkThenUnlink, "Disk full"},
    {"ExfatFuse", FsKind::exfat, RenameWay::placeholderOnceThenPlain, "Disk full"},
};

constexpr int kTrials = 3;
constexpr char kRenamePrompt[] = "Rename ?( Y/N/ESC ) :Y\x1d";

// What the other program does to the directory.
struct OtherChange {
  enum class Act { create, remove, rename } act;
  std::string name;
  std::string contentsOrNewName;  // what a created file holds, or a rename's new name
};

OtherChange creates(std::string name, std::string contents = "other") {
  return {OtherChange::Act::create, std::move(name), std::move(contents)};
}
OtherChange removes(std::string name) { return {OtherChange::Act::remove, std::move(name), ""}; }
OtherChange renames(std::string name, std::string to) {
  return {OtherChange::Act::rename, std::move(name), std::move(to)};
}

void make(const std::string& dir, const OtherChange& change) {
  const std::string path = dir + "/" + change.name;
  int result = -1;
  switch (change.act) {
    case OtherChange::Act::create: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      const std::string& contents = change.contentsOrNewName;
      result =
          fd >= 0 && ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()) ? 0 : -1;
      if (fd >= 0) ::close(fd);
      break;
    }
    case OtherChange::Act::remove:
      result = ::unlink(path.c_str());
      break;
    case OtherChange::Act::rename:
      result = ::rename(path.c_str(), (dir + "/" + change.contentsOrNewName).c_str());
      break;
  }
  if (result != 0)
    ADD_FAILURE() << "the other program's change failed on " << change.name << ": " << std::strerror(errno);
}

// When the change comes.
enum class Moment {
  rightAfterRename,     // -N: just after the first rename, before volra's next look
  thirtyMsAfterRename,  // -N: the pause lasts 30 ms, then the change
  atKeyWait,            // asked: while volra waits for a key (KeyWaitAt), which comes 2 ms later
  atKeyWaitKeyAtOnce,   // the same, the key given at once
};

const char* nameOf(Moment moment) {
  switch (moment) {
    case Moment::rightAfterRename:
      return "right after the first rename";
    case Moment::thirtyMsAfterRename:
      return "30 ms after the first rename";
    case Moment::atKeyWait:
      return "during a key wait";
    case Moment::atKeyWaitKeyAtOnce:
      return "during a key wait, the key at once";
  }
  return "?";
}

// Which key wait of an asked run the change is made in.
enum class KeyWaitAt {
  nextPrompt,            // the next record's question, its decision shown
  pollAfterFirstRename,  // the key poll after the first record, before the next one is decided
};

// One decision volra shows for the next record: the rename it offers (or,
// with -N, makes), after "Find a same filename" when the name was taken.
struct Decision {
  std::string from;
  std::string to;
  bool clash = false;
};

struct RaceRow {
  const char* name;
  bool reverse;
  Tree before;  // besides the table
  OtherChange change;
  Tree after;                     // besides the table and the error log
  std::string log;                // the error log afterwards
  std::vector<Decision> nonStop;  // the next record's, in a -N run
  KeyWaitAt keyWaitAt;
  std::vector<Decision> asked;  // the next record's, in an asked run: a refused rename is decided afresh
  // The host itself refuses the rename decided before the change (its name
  // taken, its file gone), so that the record is decided afresh even when
  // the key comes too soon after the decision for volra to look again.
  bool hostRefuses;
};

// The first record is renamed before the change, the second is the one it
// is aimed at, the third shows that the run goes on.
const std::vector<Record> kRecords = {record("34:56", "A.LZH"), record("34:57", "B.LZH"), record("34:58", "C.LZH")};

const std::vector<RaceRow> kRows = {
    {"creates the next target",
     false,
     {{"X2A05123.456", "a"}, {"X2A05123.457", "b"}, {"X2A05123.458", "c"}},
     creates("B.LZH"),
     {{"A.LZH", "a"}, {"B.LZH", "other"}, {"B.000", "b"}, {"C.LZH", "c"}},
     "",
     {{"X2A05123.457", "B.000", true}},
     KeyWaitAt::nextPrompt,
     {{"X2A05123.457", "B.LZH"}, {"X2A05123.457", "B.000", true}},
     true},
    // The DOS view folds case: b.lzh holds B.LZH, on a file system that
    // tells the two apart too.
    {"creates the next target in lower case",
     false,
     {{"X2A05123.456", "a"}, {"X2A05123.457", "b"}, {"X2A05123.458", "c"}},
     creates("b.lzh"),
     {{"A.LZH", "a"}, {"b.lzh", "other"}, {"B.000", "b"}, {"C.LZH", "c"}},
     "",
     {{"X2A05123.457", "B.000", true}},
     KeyWaitAt::nextPrompt,
     {{"X2A05123.457", "B.LZH"}, {"X2A05123.457", "B.000", true}},
     false},
    {"creates the first number of a taken target",
     false,
     {{"X2A05123.456", "a"}, {"X2A05123.457", "b"}, {"X2A05123.458", "c"}, {"B.LZH", "older"}},
     creates("B.000"),
     {{"A.LZH", "a"}, {"B.LZH", "older"}, {"B.000", "other"}, {"B.001", "b"}, {"C.LZH", "c"}},
     "",
     {{"X2A05123.457", "B.001", true}},
     KeyWaitAt::nextPrompt,
     {{"X2A05123.457", "B.000", true}, {"X2A05123.457", "B.001", true}},
     true},
    // Known fault, left failing: on exFAT, the key at once, the run ends with
    // "File not found" (exit code 255) instead of logging the missing file
    // and going on.  There the listing's file numbers are not the files' own,
    // so the rename asks for the file's status first, finds it gone and fails
    // instead of deciding the record afresh.
    {"removes the next download file",
     false,
     {{"X2A05123.456", "a"}, {"X2A05123.457", "b"}, {"X2A05123.458", "c"}},
     removes("X2A05123.457"),
     {{"A.LZH", "a"}, {"C.LZH", "c"}},
     "JOB1/No file : X2A05123.457\r\n",
     {},
     KeyWaitAt::nextPrompt,
     {{"X2A05123.457", "B.LZH"}},
     true},
    {"creates the missing next download file",
     false,
     {{"X2A05123.456", "a"}, {"X2A05123.458", "c"}},
     creates("X2A05123.457", "b"),
     {{"A.LZH", "a"}, {"B.LZH", "b"}, {"C.LZH", "c"}},
     "",
     {{"X2A05123.457", "B.LZH"}},
     KeyWaitAt::pollAfterFirstRename,
     {{"X2A05123.457", "B.LZH"}},
     false},
    {"removes the file that took the next target",
     false,
     {{"X2A05123.456", "a"}, {"X2A05123.457", "b"}, {"X2A05123.458", "c"}, {"B.LZH", "older"}},
     removes("B.LZH"),
     {{"A.LZH", "a"}, {"B.LZH", "b"}, {"C.LZH", "c"}},
     "",
     {{"X2A05123.457", "B.LZH"}},
     KeyWaitAt::pollAfterFirstRename,
     {{"X2A05123.457", "B.LZH"}},
     false},
    {"renames the next download file to lower case",
     false,
     {{"X2A05123.456", "a"}, {"X2A05123.457", "b"}, {"X2A05123.458", "c"}},
     renames("X2A05123.457", "x2a05123.457"),
     {{"A.LZH", "a"}, {"B.LZH", "b"}, {"C.LZH", "c"}},
     "",
     {{"X2A05123.457", "B.LZH"}},
     KeyWaitAt::nextPrompt,
     {{"X2A05123.457", "B.LZH"}},
     false},
    // A taken download name is skipped: no second name that differs from
    // the other program's only in case.
    {"-R: creates the next download name in lower case",
     true,
     {{"A.LZH", "a"}, {"B.LZH", "b"}, {"C.LZH", "c"}},
     creates("x2a05123.457"),
     {{"X2A05123.456", "a"}, {"B.LZH", "b"}, {"x2a05123.457", "other"}, {"X2A05123.458", "c"}},
     "",
     {},
     KeyWaitAt::nextPrompt,
     {{"B.LZH", "X2A05123.457"}},
     false},
    {"-R: creates the next download name",
     true,
     {{"A.LZH", "a"}, {"B.LZH", "b"}, {"C.LZH", "c"}},
     creates("X2A05123.457"),
     {{"X2A05123.456", "a"}, {"B.LZH", "b"}, {"X2A05123.457", "other"}, {"X2A05123.458", "c"}},
     "",
     {},
     KeyWaitAt::nextPrompt,
     {{"B.LZH", "X2A05123.457"}},
     true},
    // Known fault on exFAT, the key at once, as for the forward row above.
    {"-R: removes the next file",
     true,
     {{"A.LZH", "a"}, {"B.LZH", "b"}, {"C.LZH", "c"}},
     removes("B.LZH"),
     {{"X2A05123.456", "a"}, {"X2A05123.458", "c"}},
     "JOB2/No file : B.LZH\r\n",
     {},
     KeyWaitAt::nextPrompt,
     {{"B.LZH", "X2A05123.457"}},
     true},
};

// The screen of one decision.
std::string shownFor(const Decision& d, bool asked, bool reverse) {
  std::string shown = d.clash ? screenLines({"Find a same filename . "}) : "";
  if (!asked) return shown + screenLines({"conv. : " + d.from + " → " + d.to}) + "\x07";
  // The recognised name: the one the file gets, or, reversed, the one it has.
  const std::string& recognised = reverse ? d.from : d.to;
  return shown + screenLines({"認識名 : " + recognised, "変換   : " + d.from + " → " + d.to}) + kRenamePrompt + "Y\x07";
}

// The whole screen of a run: the first and the third record renamed as they
// always are, the second as the row says.
std::string expectedScreen(const RaceRow& row, bool asked) {
  const auto plain = [&](const Record& r) {
    return row.reverse ? Decision{r.recognised, r.download} : Decision{r.download, r.recognised};
  };
  std::string screen = header() + screenLines({kRecords[0].line}) + shownFor(plain(kRecords[0]), asked, row.reverse);
  screen += screenLines({kRecords[1].line});
  for (const Decision& d : asked ? row.asked : row.nonStop) screen += shownFor(d, asked, row.reverse);
  return screen + screenLines({kRecords[2].line}) + shownFor(plain(kRecords[2]), asked, row.reverse);
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The run's name calls, each with its error when it failed.
std::string callsOf(const TracedRun& run) {
  std::string calls;
  for (const NameCall& call : run.nameCalls) {
    calls += " " + call.call + (call.error == 0 ? "" : std::string("(") + std::strerror(call.error) + ")");
  }
  return calls;
}

using RaceTest = VolumeTest;

TEST_P(RaceTest, AChangeByAnotherProgramIsSeenBeforeTheNextDecision) {
  const std::string table = tableOf(kRecords);
  const std::size_t firstRenameDone = firstRenameDoneAt(GetParam().way);
  for (const RaceRow& row : kRows) {
    for (const Moment moment :
         {Moment::rightAfterRename, Moment::thirtyMsAfterRename, Moment::atKeyWait, Moment::atKeyWaitKeyAtOnce}) {
      if (moment == Moment::atKeyWaitKeyAtOnce && !row.hostRefuses) continue;
      for (int trial = 1; trial <= kTrials; ++trial) {
        SCOPED_TRACE(std::string(row.name) + ", " + nameOf(moment) + ", trial " + std::to_string(trial));
        freshWork();
        Tree files = row.before;
        files[kTable] = table;
        plant(work_, files);

        const bool asked = moment == Moment::atKeyWait || moment == Moment::atKeyWaitKeyAtOnce;
        std::vector<std::string> args;
        if (row.reverse) args.push_back("-R");
        if (!asked) args.push_back("-N");
        TraceOptions options;
        bool changed = false;
        if (asked) {
          options.keys = [&](const InputWait& wait) -> std::optional<std::string> {
            const bool atPrompt = wait.shown.ends_with(kRenamePrompt);
            const bool now = row.keyWaitAt == KeyWaitAt::nextPrompt
                                 ? atPrompt && countOf(wait.shown, kRenamePrompt) == 2
                                 : wait.nameCalls > firstRenameDone;
            if (now && !changed) {
              make(work_, row.change);
              changed = true;
              // A key typed after the change: volra looks again before it renames.
              if (moment == Moment::atKeyWait) std::this_thread::sleep_for(2ms);
            }
            return atPrompt ? "Y" : "\n";
          };
        } else {
          options.input = kPolls;
          options.pauseAt = PausePoint{firstRenameDone, [&] {
                                         if (moment == Moment::thirtyMsAfterRename) std::this_thread::sleep_for(30ms);
                                         make(work_, row.change);
                                         changed = true;
                                       }};
        }
        const TracedRun run = traceVolra(work_, args, options);
        ASSERT_TRUE(changed) << "the run never came to the change: " << run.output;
        EXPECT_EQ(run.exitCode, 0) << "name calls: " << callsOf(run);
        EXPECT_EQ(run.output, expectedScreen(row, asked));
        Tree expected = row.after;
        expected[kTable] = table;
        expected[kErrorLog] = row.log;
        EXPECT_EQ(treeOf(work_), expected);
      }
    }
  }
}

// Where a rename is a link and then the removal of the old name, another
// program may take the old name away between the two: the file is under its
// new name already, and the run goes on.
// Known fault, left failing: on bindfs the removal fails, volra takes its
// link back and ends the run with "File not found" (exit code 255), as the
// race trials first showed; where the old name was removed, the file is
// left with no name at all.
TEST_P(RaceTest, TheOldNameTakenAwayBetweenTheLinkAndTheRemovalEndsTheRename) {
  if (GetParam().way != RenameWay::linkThenUnlink) {
    GTEST_SKIP() << GetParam().name << " renames without a link, so there is no moment between a link and a removal";
  }
  // The name calls: the refused renameat2, then a link and a removal for
  // each record.  The second record's link is the fourth.
  constexpr std::size_t kSecondLink = 3;
  struct Case {
    const char* name;
    OtherChange change;
    Tree after;  // besides the table and the error log
  };
  const std::vector<Case> cases = {
      {"removed", removes("X2A05123.457"), {{"A.LZH", "a"}, {"B.LZH", "b"}, {"C.LZH", "c"}}},
      // The lower-case name stays, a second name of the file.
      {"renamed to lower case",
       renames("X2A05123.457", "x2a05123.457"),
       {{"A.LZH", "a"}, {"B.LZH", "b"}, {"x2a05123.457", "b"}, {"C.LZH", "c"}}},
  };
  const std::string table = tableOf(kRecords);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshWork();
    plant(work_, {{kTable, table}, {"X2A05123.456", "a"}, {"X2A05123.457", "b"}, {"X2A05123.458", "c"}});
    TraceOptions options;
    options.input = kPolls;
    options.pauseAt = PausePoint{kSecondLink, [&] { make(work_, c.change); }};
    const TracedRun run = traceVolra(work_, {"-N"}, options);
    ASSERT_GT(run.nameCalls.size(), kSecondLink);
    ASSERT_EQ(run.nameCalls[kSecondLink].call, "linkat");
    EXPECT_EQ(run.exitCode, 0) << "name calls: " << callsOf(run);
    std::string screen = header();
    for (const Record& r : kRecords) screen += renamedScreen(r, r.download, r.recognised);
    EXPECT_EQ(run.output, screen);
    Tree expected = c.after;
    expected[kTable] = table;
    expected[kErrorLog] = "";
    EXPECT_EQ(treeOf(work_), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, RaceTest, ::testing::ValuesIn(kRaceFileSystems), fsCaseName);

}  // namespace
}  // namespace volra::testing

// volra on the file systems users keep old files on, each made and mounted by
// the test itself: kernel file systems in loop images, FAT, exFAT and NTFS
// through their FUSE drivers, and a FUSE pass-through without
// RENAME_NOREPLACE.  Every test runs the built program in a directory WORK on
// the volume and looks at the files afterwards.
//
// Skipped, with the reason, where this machine cannot make or mount the file
// system (not root, a tool missing, a kernel without the support).

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "files/no_replace_rename.h"
#include "tests/e2e/e2e_support.h"
#include "tests/fs/fs_fixture.h"
#include "tests/fs/traced_run.h"
#include "tests/fs/volume.h"
#include "tests/support/process.h"
#include "tests/support/run_volra.h"

namespace volra::testing {
namespace {

namespace fs = std::filesystem;

const FsCase kFileSystems[] = {
    {"Ext4", FsKind::ext4, RenameWay::noReplace, "Disk full"},
    {"Ext4CaseFolding", FsKind::ext4CaseFolding, RenameWay::noReplace, "Disk full", true},
    {"Xfs", FsKind::xfs, RenameWay::noReplace, "Disk full"},
    {"Btrfs", FsKind::btrfs, RenameWay::noReplace, "Disk full"},
    {"Tmpfs", FsKind::tmpfs, RenameWay::noReplace, "Disk full"},
    {"ExfatFuse", FsKind::exfat, RenameWay::placeholderOnceThenPlain, "Disk full", true},
    // fusefat answers a write to a full disk with EPERM.
    {"FatFusefat", FsKind::fat, RenameWay::placeholderOnceThenPlain, "Permission denied", true, true},
    // ntfs-3g makes names in the POSIX namespace, where case counts.
    {"Ntfs3g", FsKind::ntfs, RenameWay::linkOnceThenPlain, "Disk full"},
    {"Bindfs", FsKind::bindfs, RenameWay::linkThenUnlink, "Disk full"},
};

using FileSystemTest = VolumeTest;

// ---- Renaming ----------------------------------------------------------------

// Forward and back, with a download file whose host name is in lower case and
// one that is missing.
TEST_P(FileSystemTest, RenamesAndReversesASmallTable) {
  const std::vector<Record> records = {record("34:56", "FOO.LZH"), record("34:57", "bar.zip"),
                                       record("34:58", "GONE.TXT")};
  plant(work_, {{kTable, tableOf(records)}, {"X2A05123.456", "foo"}, {"x2a05123.457", "bar"}});

  const RunResult forward = volra({"-N"});
  EXPECT_EQ(forward.exitCode, 0);
  EXPECT_EQ(forward.output, header() + renamedScreen(records[0], "X2A05123.456", "FOO.LZH") +
                                renamedScreen(records[1], "X2A05123.457", "BAR.ZIP") + screenLines({records[2].line}));
  EXPECT_EQ(treeOf(work_), (Tree{{kTable, tableOf(records)},
                                 {kErrorLog, "JOB1/No file : X2A05123.458\r\n"},
                                 {"FOO.LZH", "foo"},
                                 {"BAR.ZIP", "bar"}}));

  const RunResult reverse = volra({"-R", "-N"});
  EXPECT_EQ(reverse.exitCode, 0);
  EXPECT_EQ(reverse.output, header() + renamedScreen(records[0], "FOO.LZH", "X2A05123.456") +
                                renamedScreen(records[1], "BAR.ZIP", "X2A05123.457") + screenLines({records[2].line}));
  EXPECT_EQ(treeOf(work_), (Tree{{kTable, tableOf(records)},
                                 {kErrorLog, "JOB1/No file : X2A05123.458\r\nJOB2/No file : GONE.TXT\r\n"},
                                 {"X2A05123.456", "foo"},
                                 {"X2A05123.457", "bar"}}));
}

// The recognised name held in lower case, and its first number too.
TEST_P(FileSystemTest, ClashWithALowerCaseNameTakesTheFirstFreeNumber) {
  const Record r = record("34:56", "FOO.LZH");
  plant(work_, {{kTable, tableOf({r})}, {"X2A05123.456", "download"}, {"foo.lzh", "older"}, {"foo.000", "oldest"}});
  const RunResult run = volra({"-N"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output,
            header() + screenLines({r.line, "Find a same filename . ", "conv. : X2A05123.456 → FOO.001"}) + "\x07");
  EXPECT_EQ(treeOf(work_), (Tree{{kTable, tableOf({r})},
                                 {kErrorLog, ""},
                                 {"foo.lzh", "older"},
                                 {"foo.000", "oldest"},
                                 {"FOO.001", "download"}}));
}

// A directory is no file to the name search, but the rename never replaces it.
TEST_P(FileSystemTest, TargetHeldByADirectoryEndsTheRun) {
  const Record r = record("34:56", "FOO.LZH");
  plant(work_, {{kTable, tableOf({r})}, {"X2A05123.456", "download"}, {"foo.lzh", kDirectory}});
  const RunResult run = volra({"-N"});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, header() + screenLines({r.line, "conv. : X2A05123.456 → FOO.LZH"}) + "\x07" +
                            screenLines({"", "File already exists"}));
  EXPECT_EQ(treeOf(work_),
            (Tree{{kTable, tableOf({r})}, {kErrorLog, ""}, {"X2A05123.456", "download"}, {"foo.lzh", kDirectory}}));
}

// The name calls of a traced run, each with its error, and "create" where a
// file was created only while its name was free.
std::vector<std::string> callsOf(const TracedRun& run) {
  std::vector<std::string> calls;
  std::size_t create = 0;
  for (std::size_t i = 0; i <= run.nameCalls.size(); ++i) {
    for (; create < run.exclusiveCreates.size() && run.exclusiveCreates[create] == i; ++create) {
      calls.push_back("create");
    }
    if (i == run.nameCalls.size()) break;
    const NameCall& call = run.nameCalls[i];
    calls.push_back(call.call + (call.error == 0 ? "" : std::string(" ") + std::strerror(call.error)));
  }
  return calls;
}

const std::string kNoReplaceRefused = std::string("renameat2 ") + std::strerror(EINVAL);
const std::string kLinkRefused = std::string("linkat ") + std::strerror(EPERM);

// α.TXT and Α.TXT are two names to the DOS rules; a file system that folds
// Greek takes them for one, refuses the second rename, and the record gets
// the first free number instead, so that the run goes on to the last record.
TEST_P(FileSystemTest, ANameTheFileSystemFoldsToATakenOneIsTaken) {
  const std::string table =
      "92/10/05 12:34:01 RECV \x83\xbf.TXT\r\n92/10/05 12:34:02 RECV \x83\x9f.TXT\r\n"
      "92/10/05 12:34:03 RECV LAST.LZH\r\n";
  plant(work_, {{kTable, table}, {"X2A05123.401", "lower"}, {"X2A05123.402", "upper"}, {"X2A05123.403", "last"}});
  const RunResult run = volra({"-N"});
  if (GetParam().kind == FsKind::fat) {
    // fusefat makes no name outside ASCII: the first rename is refused, and
    // nothing is lost.
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_TRUE(run.output.ends_with("Permission denied\r\n")) << run.output;
    EXPECT_EQ(treeOf(work_), (Tree{{kTable, table},
                                   {kErrorLog, ""},
                                   {"X2A05123.401", "lower"},
                                   {"X2A05123.402", "upper"},
                                   {"X2A05123.403", "last"}}));
    return;
  }
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string lowerAlpha = "\xce\xb1.TXT";  // α.TXT in UTF-8
  const std::string upperAlpha = "\xce\x91";      // Α
  Tree expected{{kTable, table}, {kErrorLog, ""}, {lowerAlpha, "lower"}, {"LAST.LZH", "last"}};
  expected[upperAlpha + (GetParam().foldsGreek ? ".000" : ".TXT")] = "upper";
  EXPECT_EQ(treeOf(work_), expected);
  EXPECT_EQ(run.output.find("Find a same filename") != std::string::npos, GetParam().foldsGreek) << run.output;
}

// Which system calls the renames take tells which way the file system
// allowed, and that a way the file system lacks is asked once per directory;
// after the last rename the log and the directory are flushed.  The first
// create is the error log's.
TEST_P(FileSystemTest, RenamesTakeTheFileSystemsWayAndTheEndFlushes) {
  const std::vector<Record> records = {record("34:56", "A.LZH"), record("34:57", "B.LZH"), record("34:58", "C.LZH")};
  plant(work_, {{kTable, tableOf(records)}, {"X2A05123.456", "a"}, {"X2A05123.457", "b"}, {"X2A05123.458", "c"}});
  const TracedRun run = traceVolra(work_, {"-N"}, kPolls);
  ASSERT_EQ(run.exitCode, 0) << run.output;

  std::vector<std::string> expected;
  switch (GetParam().way) {
    case RenameWay::noReplace:
      expected = {"create", "renameat2", "renameat2", "renameat2"};
      break;
    case RenameWay::linkThenUnlink:
      expected = {"create", kNoReplaceRefused, "linkat", "unlinkat", "linkat", "unlinkat", "linkat", "unlinkat"};
      break;
    case RenameWay::linkOnceThenPlain:
      expected = {"create", kNoReplaceRefused, "linkat", "unlinkat", "renameat", "renameat"};
      break;
    case RenameWay::placeholderOnceThenPlain:
      // The first rename learns that neither refusing way is there and goes
      // through a placeholder; the notices tell every change here, and the
      // directory is still, so the next ones are plain, each right after a
      // look.
      expected = {"create", kNoReplaceRefused, kLinkRefused, "create", "renameat", "renameat", "renameat"};
      break;
  }
  EXPECT_EQ(callsOf(run), expected);

  const std::string dir = fs::canonical(work_).string();
  std::set<std::string> flushedAtTheEnd;
  for (const FlushCall& flush : run.flushes) {
    if (flush.afterNameCalls == run.nameCalls.size()) flushedAtTheEnd.insert(flush.path);
  }
  EXPECT_EQ(flushedAtTheEnd.count(dir), 1u) << "the directory renamed in";
  EXPECT_EQ(flushedAtTheEnd.count(dir + "/" + kErrorLog), 1u) << "the error log";
  EXPECT_EQ(treeOf(work_).count("C.LZH"), 1u);
}

// ---- Other programs at work in the directory ---------------------------------------

// Creates path only while the name is free, as a program with care (the
// shell's noclobber) does, holding "theirs"; 0, or the error.
int createWithCare(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  const bool written = ::write(fd, "theirs", 6) == 6;
  ::close(fd);
  return written ? 0 : EIO;
}

// Another program creates the new name with care at the start of each name
// call of the rename in turn: either it gets the name, which is then taken,
// and volra's file gets the first free number, or it is refused and volra's
// file has the name.  Nothing of either is ever replaced.
TEST_P(FileSystemTest, AFileCreatedWithCareMeanwhileIsNeverReplaced) {
  const Record r = record("34:56", "FOO.LZH");
  const Tree start = {{kTable, tableOf({r})}, {"X2A05123.456", "download"}};
  plant(work_, start);
  const TracedRun whole = traceVolra(work_, {"-N"}, kPolls);
  ASSERT_EQ(whole.exitCode, 0) << whole.output;
  int refused = 0;
  for (std::size_t at = 0; at < whole.nameCalls.size(); ++at) {
    SCOPED_TRACE("created at the start of name call " + std::to_string(at) + ", " + whole.nameCalls[at].call);
    freshWork();
    plant(work_, start);
    std::optional<int> created;
    TraceHooks hooks;
    hooks.atNameCall = [&](std::size_t nameCall) {
      if (nameCall == at) created = createWithCare(work_ + "/FOO.LZH");
    };
    const TracedRun run = traceVolra(work_, {"-N"}, kPolls, std::nullopt, hooks);
    ASSERT_TRUE(created.has_value());
    Tree files = treeOf(work_);
    files.erase(kErrorLog);
    if (*created == 0) {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_NE(run.output.find("Find a same filename . "), std::string::npos) << run.output;
      EXPECT_EQ(files, (Tree{{kTable, tableOf({r})}, {"FOO.000", "download"}, {"FOO.LZH", "theirs"}}));
    } else {
      ++refused;
      EXPECT_EQ(*created, EEXIST) << std::strerror(*created);
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(files, (Tree{{kTable, tableOf({r})}, {"FOO.LZH", "download"}}));
    }
  }
  // Where the rename takes more than one call, the last starts with the name
  // already held: by the link, or by the placeholder.
  EXPECT_EQ(refused, GetParam().way == RenameWay::noReplace ? 0 : 1);
}

// In a child: leaves root for the user "nobody".
void becomeNobody() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(kCannotSetUp);
}

// Files of another user's, renamed by nobody: the kernel's rule for
// protected hard links refuses each link, file by file, so that the link is
// asked again for each, and each rename goes through its placeholder, which
// a program creating the name with care meanwhile meets.
TEST(BindfsAsAnotherUser, LinksRefusedByThePermissionRuleAreAskedForEachFile) {
  std::ifstream setting("/proc/sys/fs/protected_hardlinks");
  std::string protectedLinks;
  setting >> protectedLinks;
  if (protectedLinks != "1") GTEST_SKIP() << "fs.protected_hardlinks is not 1 here";
  std::string why;
  const std::unique_ptr<Volume> volume = Volume::make(FsKind::bindfs, why);
  if (!volume) GTEST_SKIP() << "bindfs cannot be tested here: " << why;
  const std::string work = volume->path() + "/WORK";
  fs::create_directory(work);
  // The way to the volume and the directory are open to nobody; the files
  // are root's, and nobody may not write them.
  fs::permissions(fs::path(volume->path()).parent_path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(work, fs::perms::all);
  const std::vector<Record> records = {record("34:56", "A.LZH"), record("34:57", "B.LZH")};
  plant(work, {{kTable, tableOf(records)}, {"X2A05123.456", "a"}, {"X2A05123.457", "b"}});
  for (const auto& entry : fs::directory_iterator(work)) {
    fs::permissions(entry.path(),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  }
  std::optional<int> created;
  TraceHooks hooks;
  hooks.inChild = becomeNobody;
  // The first rename onto its placeholder is name call 2, after renameat2 and
  // linkat.
  hooks.atNameCall = [&](std::size_t nameCall) {
    if (nameCall == 2) created = createWithCare(work + "/A.LZH");
  };
  const TracedRun run = traceVolra(work, {"-N"}, kPolls, std::nullopt, hooks);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(callsOf(run), (std::vector<std::string>{"create", kNoReplaceRefused, kLinkRefused, "create", "renameat",
                                                    kLinkRefused, "create", "renameat"}));
  EXPECT_EQ(created, EEXIST);
  Tree files = treeOf(work);
  files.erase(kErrorLog);
  EXPECT_EQ(files, (Tree{{kTable, tableOf(records)}, {"A.LZH", "a"}, {"B.LZH", "b"}}));
}

// ---- Runs stopped part-way -------------------------------------------------------

// One file under two names, as a run killed between the link and the unlink
// leaves it: the next run keeps the file under the name it was being given.
TEST_P(FileSystemTest, TwoNamesOfOneFileMadeByHandBecomeOne) {
  if (GetParam().way == RenameWay::placeholderOnceThenPlain) {
    GTEST_SKIP() << "no hard links on " << GetParam().name << ", so no rename there leaves two names";
  }
  const Record r = record("34:56", "FOO.LZH");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Tree others;             // other files
    std::string firstName;   // the file's name before the rename
    std::string secondName;  // the name it was being given
  };
  const std::vector<Case> cases = {
      {"forward, the recognised name", {"-N"}, {}, "X2A05123.456", "FOO.LZH"},
      {"forward, a numbered name", {"-N"}, {{"FOO.LZH", "older"}, {"FOO.000", "oldest"}}, "X2A05123.456", "FOO.001"},
      {"reverse, the download name", {"-R", "-N"}, {}, "FOO.LZH", "X2A05123.456"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshWork();
    Tree files = c.others;
    files[kTable] = tableOf({r});
    files[c.firstName] = "the file";
    plant(work_, files);
    ASSERT_EQ(::link((work_ + "/" + c.firstName).c_str(), (work_ + "/" + c.secondName).c_str()), 0)
        << std::strerror(errno);

    const RunResult run = volra(c.args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, header() + renamedScreen(r, c.firstName, c.secondName));
    Tree expected = c.others;
    expected[kTable] = tableOf({r});
    expected[kErrorLog] = "";
    expected[c.secondName] = "the file";
    EXPECT_EQ(treeOf(work_), expected);
  }
}

// A forward run killed after the link of a clash's numbered name and before
// the unlink of the download name leaves that file under both; the reverse
// run then leaves every file under its download name alone.
TEST_P(FileSystemTest, ReverseAfterAForwardKilledInANumberedRenameKeepsTheDownloadNames) {
  if (GetParam().way != RenameWay::linkThenUnlink) {
    GTEST_SKIP() << "a numbered rename on " << GetParam().name << " takes no link, so no kill leaves two names";
  }
  const std::vector<Record> records = {record("34:56", "DUP.LZH"), record("34:57", "DUP.LZH")};
  const Tree start = {{kTable, tableOf(records)}, {"X2A05123.456", "file A"}, {"X2A05123.457", "file B"}};
  plant(work_, start);
  const TracedRun whole = traceVolra(work_, {"-N"}, kPolls);
  ASSERT_EQ(whole.exitCode, 0) << whole.output;
  ASSERT_EQ(treeOf(work_),
            (Tree{{kTable, tableOf(records)}, {kErrorLog, ""}, {"DUP.LZH", "file A"}, {"DUP.000", "file B"}}));
  // The second rename's link: the last successful linkat.
  std::optional<std::size_t> link;
  for (std::size_t i = 0; i < whole.nameCalls.size(); ++i) {
    if (whole.nameCalls[i].call == "linkat" && whole.nameCalls[i].error == 0) link = i;
  }
  ASSERT_TRUE(link.has_value()) << "no link among the renames";

  freshWork();
  plant(work_, start);
  const TracedRun killed = traceVolra(work_, {"-N"}, kPolls, KillPoint{*link, KillMoment::after});
  ASSERT_TRUE(killed.killed) << killed.output;
  struct stat download, numbered;
  ASSERT_EQ(::stat((work_ + "/X2A05123.457").c_str(), &download), 0) << std::strerror(errno);
  ASSERT_EQ(::stat((work_ + "/DUP.000").c_str(), &numbered), 0) << std::strerror(errno);
  ASSERT_EQ(download.st_ino, numbered.st_ino) << "the kill left no file under two names";

  const RunResult reverse = volra({"-R", "-N"});
  EXPECT_EQ(reverse.exitCode, 0);
  EXPECT_EQ(reverse.output, header() + renamedScreen(records[0], "DUP.LZH", "X2A05123.456") +
                                renamedScreen(records[1], "DUP.000", "X2A05123.457"));
  EXPECT_EQ(
      treeOf(work_),
      (Tree{{kTable, tableOf(records)}, {kErrorLog, ""}, {"X2A05123.456", "file A"}, {"X2A05123.457", "file B"}}));
  for (const char* name : {"X2A05123.456", "X2A05123.457"}) {
    struct stat status;
    ASSERT_EQ(::stat((work_ + "/" + name).c_str(), &status), 0) << std::strerror(errno);
    EXPECT_EQ(status.st_nlink, 1u) << name << " is still a file of two names";
  }
}

// Kills runs at name calls drawn from a fixed seed, forward and reverse, each
// followed by a second run: every file ends under exactly the name an
// uninterrupted run gives it, with its contents, and the error log holds
// whole lines.  Where renames go through a link, some kills must have caught
// a file under two names, and where they go through a placeholder, some a
// placeholder beside its file.
TEST_P(FileSystemTest, RunsKilledAtTheRenamesAreFinishedByTheNextRun) {
  const std::vector<Record> records = {record("34:56", "AAA.LZH"), record("34:57", "BBB.LZH"),
                                       record("34:58", "CCC.LZH"), record("34:59", "DDD.LZH"),
                                       record("35:00", "EEE.LZH")};
  const std::string table = tableOf(records);
  // BBB's download file is in lower case; CCC's name is held by another
  // file, so it gets CCC.000; DDD's download file is missing.
  const Tree start = {
      {kTable, table},        {"X2A05123.456", "file A"}, {"x2a05123.457", "file B"}, {"X2A05123.458", "file C"},
      {"ccc.lzh", "another"}, {"X2A05123.500", "file E"}};
  const Tree forwardEnd = {{kTable, table},       {"AAA.LZH", "file A"},  {"BBB.LZH", "file B"},
                           {"CCC.000", "file C"}, {"ccc.lzh", "another"}, {"EEE.LZH", "file E"}};
  // The reverse job renames whatever file has a recognised name.
  const Tree reverseEnd = {{kTable, table},       {"X2A05123.456", "file A"},  {"X2A05123.457", "file B"},
                           {"CCC.000", "file C"}, {"X2A05123.458", "another"}, {"X2A05123.500", "file E"}};
  // A second run finds the files the killed run renamed missing, and logs them.
  std::set<std::string> loggable;
  for (const Record& r : records) {
    loggable.insert("JOB1/No file : " + r.download);
    loggable.insert("JOB2/No file : " + r.recognised);
  }

  struct Direction {
    std::vector<std::string> args;
    const Tree& from;
    const Tree& to;
    std::size_t nameCalls = 0;  // of an uninterrupted run
  };
  Direction directions[] = {{{"-N"}, start, forwardEnd}, {{"-R", "-N"}, forwardEnd, reverseEnd}};

  // Without the error log, compared whole; the log is checked line by line.
  auto filesOf = [&] {
    Tree tree = treeOf(work_);
    tree.erase(kErrorLog);
    return tree;
  };
  auto expectWholeLogLines = [&] {
    for (const std::string& line : logLines(readFile(work_ + "/" + kErrorLog))) {
      EXPECT_EQ(loggable.count(line), 1u) << "logged: " << line;
    }
  };

  for (Direction& d : directions) {
    freshWork();
    plant(work_, d.from);
    const TracedRun whole = traceVolra(work_, d.args, kPolls);
    ASSERT_EQ(whole.exitCode, 0) << whole.output;
    ASSERT_EQ(filesOf(), d.to);
    d.nameCalls = whole.nameCalls.size();
  }

  std::mt19937 random(19921005);
  constexpr int kTrials = 24;
  int twoNames = 0;
  int placeholders = 0;
  int emptyLeft = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    const Direction& d = directions[trial % 2];
    const KillPoint at{random() % d.nameCalls, random() % 2 == 0 ? KillMoment::before : KillMoment::after};
    SCOPED_TRACE("trial " + std::to_string(trial) + (trial % 2 == 0 ? ", forward" : ", reverse") + ", killed " +
                 (at.moment == KillMoment::before ? "before" : "after") + " name call " + std::to_string(at.nameCall));
    freshWork();
    plant(work_, d.from);
    const TracedRun killed = traceVolra(work_, d.args, kPolls, at);
    ASSERT_TRUE(killed.killed) << "the run ended first: " << killed.output;

    // Every file is still there, under one name or, a link, two.
    std::map<std::string, std::vector<std::string>> namesOf;
    for (const auto& [name, contents] : filesOf()) {
      namesOf[contents].push_back(name);
      for (const auto& [source, ignored] : d.from) placeholders += contents == files::placeholderMark(source);
    }
    for (const auto& [name, contents] : d.from) {
      if (name == kTable) continue;
      const std::vector<std::string>& names = namesOf[contents];
      EXPECT_TRUE(names.size() == 1 || names.size() == 2) << contents << " has " << names.size() << " names";
      if (names.size() == 2) {
        ++twoNames;
        struct stat a, b;
        ASSERT_EQ(::stat((work_ + "/" + names[0]).c_str(), &a), 0);
        ASSERT_EQ(::stat((work_ + "/" + names[1]).c_str(), &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino) << "two copies, not two names of one file";
      }
    }
    expectWholeLogLines();

    const RunResult second = volra(d.args);
    EXPECT_EQ(second.exitCode, 0) << second.output;
    Tree after = filesOf();
    if (GetParam().emptyPlaceholders) {
      // A kill between an empty placeholder and the rename onto it leaves an
      // empty file that no run can tell from another program's: the next
      // run gives the file the name's first number, and loses nothing.
      for (const auto& [name, contents] : d.to) {
        const std::string numbered = name.substr(0, name.find('.')) + ".000";
        if (after.count(name) != 0 && after[name].empty() && after.count(numbered) != 0 &&
            after[numbered] == contents && d.to.count(numbered) == 0) {
          ++emptyLeft;
          after.erase(numbered);
          after[name] = contents;
        }
      }
    }
    EXPECT_EQ(after, d.to);
    expectWholeLogLines();
  }
  if (GetParam().way == RenameWay::linkThenUnlink) {
    EXPECT_GE(twoNames, 1) << "no kill came between a link and its unlink";
  } else if (GetParam().way != RenameWay::linkOnceThenPlain) {  // there the first rename only is a link
    EXPECT_EQ(twoNames, 0);
  }
  if (GetParam().emptyPlaceholders) {
    EXPECT_EQ(placeholders, 0);
    EXPECT_GE(emptyLeft, 1) << "no kill came between a placeholder and the rename onto it";
  } else if (GetParam().way == RenameWay::placeholderOnceThenPlain) {
    EXPECT_GE(placeholders, 1) << "no kill came between a placeholder and the rename onto it";
  } else {
    EXPECT_EQ(placeholders, 0);
  }
}

// ---- Failures of the disk itself ---------------------------------------------------

TEST_P(FileSystemTest, WriteProtectedDiskEndsTheRunWithPermissionDenied) {
  const Record r = record("34:56", "FOO.LZH");
  const Tree files = {{kTable, tableOf({r})}, {"X2A05123.456", "download"}};
  plant(work_, files);
  const std::string why = volume_->remountReadOnly();
  if (!why.empty()) GTEST_SKIP() << why;
  const RunResult run = volra({"-N"});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, header() + screenLines({"", "Permission denied"}));
  EXPECT_EQ(treeOf(work_), files);
}

// Fills the volume: the file system's free space, taken by one file.
void fillUp(const std::string& dir) {
  const int fd = ::open((dir + "/FILL.DAT").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  struct statvfs space;
  ASSERT_EQ(::fstatvfs(fd, &space), 0);
  const off_t free = static_cast<off_t>(space.f_bavail) * static_cast<off_t>(space.f_frsize);
  // Most of it at once where the file system can; the rest written.
  constexpr off_t kMiB = 1 << 20;
  if (free > 2 * kMiB) (void)::fallocate(fd, 0, 0, free - kMiB);
  const std::string block(kMiB, '\0');
  for (std::size_t size = kMiB; size >= 1; size /= 16) {
    while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  ::close(fd);
}

TEST_P(FileSystemTest, FullDiskEndsTheRunWithWholeLogLines) {
  // Records whose download files are missing: each one logs a line.
  std::vector<Record> records;
  for (int second = 0; second < 3000; ++second) {
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", second / 60 % 60, second % 60);
    records.push_back(record(time, "FOO.LZH"));
  }
  plant(work_, {{kTable, tableOf(records)}});
  fillUp(work_);
  const RunResult run = volra({"-N"});
  EXPECT_EQ(run.exitCode, 255);
  const std::string ending = screenLines({"", GetParam().fullDiskMessage});
  EXPECT_TRUE(run.output.ends_with(ending)) << "ends with: " << run.output.substr(run.output.size() - 60);
  const std::vector<std::string> lines = logLines(readFile(work_ + "/" + kErrorLog));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], "JOB1/No file : " + records[i].download);
  }
  EXPECT_LT(lines.size(), records.size());
}

INSTANTIATE_TEST_SUITE_P(Volumes, FileSystemTest, ::testing::ValuesIn(kFileSystems), fsCaseName);

}  // namespace
}  // namespace volra::testing

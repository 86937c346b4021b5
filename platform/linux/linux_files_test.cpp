#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/failure_ending.h"
#include "files/dos_files.h"
#include "platform/linux/linux_host_files.h"
#include "tests/support/failure.h"
#include "tests/support/fakes.h"
#include "tests/support/process.h"
#include "tests/support/sjis.h"
#include "tests/support/temp_dir.h"
#include "text/run_stop.h"

namespace volra {
namespace {

namespace fs = std::filesystem;
using testing::sjis;
using testing::TempDir;

// The program's files over a Linux host directory, as the Linux build makes
// them.
class LinuxFiles : public files::DosFiles {
 public:
  explicit LinuxFiles(const std::string& directory) : files::DosFiles(linux_host::linuxHostFiles(directory)) {}
};

using ::volra::testing::kNoFailure;

using ::volra::testing::failureOf;

// Everything under `root`, as "path: kind and contents", for checking that a
// refused operation changed nothing anywhere.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      tree[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      tree[name] = "file " + std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      tree[name] = entry.is_directory() ? "directory" : "other";
    }
  }
  return tree;
}

void makeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno); }
void makeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << std::strerror(errno); }
void makeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << std::strerror(errno);
}

// All the lines of the open table.
std::vector<std::string> readAllLines(LinuxFiles& files) {
  std::vector<std::string> lines;
  while (!files.tableAtEnd()) lines.push_back(files.readTableLine().bytes());
  return lines;
}

// Runs `body` in a child process and returns the text it returned; a crash
// or an uncaught exception in the child shows as such.  For tests that change
// the process's user or mounts, which must not leak into the test program.
std::string inChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "pipe failed";
  const pid_t pid = testing::startChild([&] {
    ::close(pipeFds[0]);
    std::string result;
    try {
      result = body();
    } catch (const RunFailure& failure) {
      result = "uncaught failure: " + failure.message;
    } catch (...) {
      result = "uncaught exception";
    }
    (void)!::write(pipeFds[1], result.data(), result.size());
    return 0;
  });
  ::close(pipeFds[1]);
  const std::string result = testing::readAll(pipeFds[0]);
  ::close(pipeFds[0]);
  if (testing::waitFor(pid) != testing::Ending{false, 0}) return "child died";
  return result;
}

constexpr const char* kSkipPrefix = "skip: ";

// In a child: leaves root for the unprivileged user "nobody", so that
// permission checks apply.  Returns a skip reason on failure.
std::string becomeUnprivileged() {
  if (::geteuid() != 0) return "";
  if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
    return std::string(kSkipPrefix) + "cannot switch to user nobody: " + std::strerror(errno);
  }
  return "";
}

// In a child: a mount namespace of its own, so that test mounts vanish with
// it.  As root directly; otherwise through a user namespace.
std::string enterMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string(kSkipPrefix) + "no mount namespace: " + std::strerror(errno);
    }
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string(kSkipPrefix) + "cannot make mounts private: " + std::strerror(errno);
  }
  return "";
}

std::string mountTmpfs(const std::string& path, const char* options) {
  if (::mount("volra-test", path.c_str(), "tmpfs", 0, options) != 0) {
    return std::string(kSkipPrefix) + "cannot mount a tmpfs: " + std::strerror(errno);
  }
  return "";
}

// Fails the test with the child's text unless it is `expected`; skips when
// the child found the machine unable to set up the condition.
#define EXPECT_CHILD_RESULT(result, expected)                                \
  do {                                                                       \
    const std::string childResult = (result);                                \
    if (childResult.rfind(kSkipPrefix, 0) == 0) GTEST_SKIP() << childResult; \
    EXPECT_EQ(childResult, (expected));                                      \
  } while (false)

class LinuxFilesTest : public ::testing::Test {
 protected:
  TempDir dir;
  LinuxFiles files{dir.path()};
};

// ---- Finding files ------------------------------------------------------------

TEST_F(LinuxFilesTest, FindsHostFilesOfAnyCaseUnderTheirUpperCaseNames) {
  dir.write("x2a05123.456", "download");
  dir.write("Foo.Lzh", "foo");
  dir.write("README", "readme");
  EXPECT_EQ(files.findFile("X2A05123.456").bytes(), "X2A05123.456");
  EXPECT_EQ(files.findFile("x2a05123.456").bytes(), "X2A05123.456");
  EXPECT_EQ(files.findFile("FOO.LZH").bytes(), "FOO.LZH");
  EXPECT_EQ(files.findFile("README.").bytes(), "README");
  EXPECT_EQ(files.findFile("BAR.LZH").bytes(), "");
  EXPECT_EQ(files.findFile("*.LZH").bytes(), "FOO.LZH");
  EXPECT_EQ(files.findFile("X2A?5123.*").bytes(), "X2A05123.456");
  EXPECT_EQ(files.findFile("*").bytes(), "README");  // no extension
  // Every ordinary file matches these; the first in name order comes back.
  for (const char* everything : {"", ".", "*.*"}) {
    EXPECT_EQ(files.findFile(everything).bytes(), "FOO.LZH") << "pattern '" << everything << "'";
  }
}

// Waits until the current directory is looked at again at the next query:
// the coarse clock has moved on by a tick and the fine one by a millisecond
// since its last look.
void waitForTheNextLook() {
  timespec start{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
  timespec fineStart{};
  ::clock_gettime(CLOCK_REALTIME, &fineStart);
  auto nanoseconds = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  timespec now = start;
  timespec fine = fineStart;
  while ((now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec) ||
         nanoseconds(fine) - nanoseconds(fineStart) < 1'000'000) {
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    ::clock_gettime(CLOCK_REALTIME, &fine);
  }
}

TEST_F(LinuxFilesTest, HostNamesThatAreNot83NamesAreInvisible) {
  for (const char* name : {".profile", "longfilename.txt", "a.b.c", "foo+.txt", "README.", "x.lzhx", "back\\slash"}) {
    dir.write(name, "x");
  }
  EXPECT_EQ(files.findFile("").bytes(), "");
  EXPECT_EQ(files.findFile("LONGFILE.TXT").bytes(), "");
  EXPECT_EQ(files.findFile("X.LZH").bytes(), "");
  dir.write("seen.txt", "x");
  waitForTheNextLook();
  EXPECT_EQ(files.findFile("*.*").bytes(), "SEEN.TXT");
}

TEST_F(LinuxFilesTest, OnlyRegularFilesAreOrdinary) {
  dir.write("REAL.TXT", "real");
  makeDir(dir / "DIR.LZH");
  makeFifo(dir / "FIFO.LZH");
  makeLink("REAL.TXT", dir / "LINK.LZH");
  makeLink("nowhere", dir / "DANGLE.LZH");
  for (const char* name : {"DIR.LZH", "FIFO.LZH", "LINK.LZH", "DANGLE.LZH", "*.LZH"}) {
    EXPECT_EQ(files.findFile(name).bytes(), "") << name;
  }
  EXPECT_EQ(files.findFile("").bytes(), "REAL.TXT");
}

TEST_F(LinuxFilesTest, FindsUtf8AndRawShiftJisHostNames) {
  dir.write("テスト.txt", "utf-8 name");
  dir.write("ｆｏｏ.txt", "full-width letters");
  const std::string rawName = sjis("ソフト.DOC");  // 0x83 0x5C ...: not UTF-8
  dir.write(rawName, "raw bytes");
  EXPECT_EQ(files.findFile(sjis("テスト.TXT")).bytes(), sjis("テスト.TXT"));
  EXPECT_EQ(files.findFile(sjis("ＦＯＯ.TXT")).bytes(), sjis("ＦＯＯ.TXT"));
  EXPECT_EQ(files.findFile(sjis("ｆｏｏ.txt")).bytes(), sjis("ＦＯＯ.TXT"));
  EXPECT_EQ(files.findFile(rawName).bytes(), rawName);
  EXPECT_EQ(files.findFile(sjis("ソフト.*")).bytes(), rawName);
}

TEST_F(LinuxFilesTest, LooksIntoSubDirectoriesOfAnyCase) {
  dir.write("ROOT.TXT", "");
  makeDir(dir / "Sub");
  dir.write("Sub/inner.lzh", "");
  EXPECT_EQ(files.findFile("SUB\\INNER.LZH").bytes(), "INNER.LZH");
  EXPECT_EQ(files.findFile("sub/inner.lzh").bytes(), "INNER.LZH");
  EXPECT_EQ(files.findFile("SUB\\").bytes(), "INNER.LZH");
  EXPECT_EQ(files.findFile("SUB\\.").bytes(), "INNER.LZH");
  EXPECT_EQ(files.findFile("SUB\\..").bytes(), "ROOT.TXT");
  EXPECT_EQ(files.findFile("SUB\\..\\ROOT.TXT").bytes(), "ROOT.TXT");
  EXPECT_EQ(files.findFile("NONE\\INNER.LZH").bytes(), "") << "a missing directory holds no file";
  EXPECT_EQ(files.findFile("ROOT.TXT\\INNER.LZH").bytes(), "") << "a file is not a directory";
}

// The current directory is looked at again a millisecond after its last
// look, and a change made right after the program's own rename is not taken
// for the program's.
TEST_F(LinuxFilesTest, SeesChangesMadeByOthersAtTheNextLook) {
  dir.write("A.LZH", "a");
  EXPECT_EQ(files.findFile("NEW.LZH").bytes(), "");
  dir.write("new.lzh", "made by someone else");
  waitForTheNextLook();
  EXPECT_EQ(files.findFile("NEW.LZH").bytes(), "NEW.LZH");
  files.renameFile("A.LZH", "B.LZH");
  ASSERT_EQ(::rename((dir / "new.lzh").c_str(), (dir / "other.lzh").c_str()), 0);
  waitForTheNextLook();
  EXPECT_EQ(files.findFile("NEW.LZH").bytes(), "");
  EXPECT_EQ(files.findFile("OTHER.LZH").bytes(), "OTHER.LZH");
  // A directory on the way to a name is looked at at every look-up.
  makeDir(dir / "SUB");
  waitForTheNextLook();
  EXPECT_EQ(files.findFile("SUB\\A.LZH").bytes(), "");
  dir.write("SUB/a.lzh", "");
  EXPECT_EQ(files.findFile("SUB\\A.LZH").bytes(), "A.LZH");
}

TEST_F(LinuxFilesTest, RefusedNamesEndTheRun) {
  EXPECT_EQ(failureOf([&] { (void)files.findFile("A:FOO.LZH"); }), "Device unavailable");
  EXPECT_EQ(failureOf([&] { (void)files.findFile("..000"); }), "Bad file name");
  EXPECT_EQ(failureOf([&] { (void)files.findFile("LONGNAME9.TXT"); }), "Bad file name");
  EXPECT_EQ(failureOf([&] { (void)files.findFile("FOO|.TXT"); }), "Bad file name");
}

// ---- Renaming -------------------------------------------------------------

TEST_F(LinuxFilesTest, RenamesToTheUpperCaseName) {
  dir.write("x2a05123.456", "contents");
  files.renameFile("X2A05123.456", "foo.lzh");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"FOO.LZH"});
  EXPECT_EQ(dir.read("FOO.LZH"), "contents");
  EXPECT_EQ(files.findFile("X2A05123.456").bytes(), "");
  EXPECT_EQ(files.findFile("FOO.LZH").bytes(), "FOO.LZH");

  files.renameFile("FOO.LZH", sjis("ソフト.") + "DOCUMENT");  // cut to ".DOC"
  EXPECT_EQ(dir.list(), std::vector<std::string>{"ソフト.DOC"}) << "written as UTF-8";
  files.renameFile(sjis("ソフト.DOC"), "README.");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"README"});
}

TEST_F(LinuxFilesTest, NameWithoutUtf8FormIsWrittenAsItsBytes) {
  dir.write("A.TXT", "a");
  const std::string unassigned = "\x85\x40.TXT";  // no character in CP932
  files.renameFile("A.TXT", unassigned);
  EXPECT_EQ(dir.list(), std::vector<std::string>{unassigned});
  EXPECT_EQ(files.findFile(unassigned).bytes(), unassigned);
}

TEST_F(LinuxFilesTest, RenameNeverReplacesAnyEntry) {
  dir.write("X2A05123.456", "download");
  dir.write("foo.lzh", "existing file");
  makeDir(dir / "DIR.LZH");
  makeFifo(dir / "FIFO.LZH");
  makeLink("X2A05123.456", dir / "LINK.LZH");
  makeLink("nowhere", dir / "DANGLE.LZH");
  const auto before = snapshot(dir.path());
  for (const char* target : {"FOO.LZH", "Foo.Lzh", "DIR.LZH", "FIFO.LZH", "LINK.LZH", "DANGLE.LZH", "X2A05123.456"}) {
    EXPECT_EQ(failureOf([&] { files.renameFile("X2A05123.456", target); }), "File already exists") << target;
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

// Two Shift-JIS codes for one character ("≒" as 0x81 0xE0 and as the NEC
// 0x87 0x90) give one host name.  The index knows the file only under the
// first, so a rename to the second passes every check the program makes; the
// kernel's refusal to replace is what keeps the file.
TEST_F(LinuxFilesTest, KernelRefusesToReplaceWhatTheIndexDoesNotKnow) {
  dir.write("≒.TXT", "kept");
  dir.write("A.TXT", "a");
  const std::string necCode = "\x87\x90.TXT";
  EXPECT_EQ(files.findFile(necCode).bytes(), "");
  EXPECT_EQ(failureOf([&] { files.renameFile("A.TXT", necCode); }), "File already exists");
  EXPECT_EQ(dir.read("≒.TXT"), "kept");
  EXPECT_EQ(dir.read("A.TXT"), "a");
}

// ---- One file under two names, as a rename stopped between the new link and
// the removal of the old name leaves it.

void makeHardLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(::link(target.c_str(), path.c_str()), 0) << std::strerror(errno);
}

TEST_F(LinuxFilesTest, SameFileAndHasSecondNameTellTwoNamesOfOneFile) {
  dir.write("x2a05123.456", "the file");
  makeHardLink(dir / "x2a05123.456", dir / "FOO.LZH");
  makeDir(dir / "SUB");
  makeHardLink(dir / "x2a05123.456", dir / "SUB/FOO.000");
  dir.write("TWIN.LZH", "the file");  // equal, but another file
  makeDir(dir / "DIR.LZH");
  makeLink("FOO.LZH", dir / "LINK.LZH");
  dir.write("ALONE.LZH", "alone");
  makeHardLink(dir / "ALONE.LZH", dir / "SUB/ALONE.000");
  EXPECT_TRUE(files.sameFile("X2A05123.456", "FOO.LZH"));
  EXPECT_TRUE(files.sameFile("foo.lzh", "X2A05123.456"));
  EXPECT_TRUE(files.sameFile("FOO.LZH", "SUB\\FOO.000"));
  for (const char* other : {"X2A05123.456", "x2a05123.456", "TWIN.LZH", "NONE.LZH", "DIR.LZH", "LINK.LZH", "FOO.*",
                            "SUB\\", "NONE\\FOO.LZH"}) {
    EXPECT_FALSE(files.sameFile("X2A05123.456", other)) << other;
  }
  EXPECT_EQ(failureOf([&] { (void)files.sameFile("X2A05123.456", "..000"); }), "Bad file name");

  // Asked where the other name is looked for: in the same directory the
  // listing tells, elsewhere the file's link count.
  const std::vector<std::pair<std::string, std::string>> linked = {
      {"X2A05123.456", "FOO.001"}, {"foo.lzh", "X.LZH"}, {"X2A05123.456", "SUB\\FOO.001"}, {"SUB\\FOO.000", "A"}};
  for (const auto& [name, nearby] : linked)
    EXPECT_TRUE(files.hasSecondName(name, nearby)) << name << " nearby " << nearby;
  for (const char* single : {"TWIN.LZH", "NONE.LZH", "DIR.LZH", "LINK.LZH", "FOO.*", "SUB\\"}) {
    EXPECT_FALSE(files.hasSecondName(single, "FOO.001")) << single;
    EXPECT_FALSE(files.hasSecondName(single, "SUB\\FOO.001")) << single;
  }
  // Its only other name lies in another directory: none in its own.
  EXPECT_FALSE(files.hasSecondName("ALONE.LZH", "ALONE.000"));
  EXPECT_TRUE(files.hasSecondName("ALONE.LZH", "SUB\\ALONE.000"));
  EXPECT_EQ(failureOf([&] { (void)files.hasSecondName("ALONE.LZH", "..000"); }), "Bad file name");
}

// The program's own renames keep the index's knowledge of shared inode
// numbers: a file moved into the directory where its other name is.
TEST_F(LinuxFilesTest, HasSecondNameFollowsTheProgramsOwnRenames) {
  makeDir(dir / "SUB");
  dir.write("X2A05123.456", "the file");
  makeHardLink(dir / "X2A05123.456", dir / "SUB/FOO.LZH");
  dir.write("OTHER.LZH", "other");
  EXPECT_FALSE(files.hasSecondName("SUB\\FOO.LZH", "SUB\\FOO.000"));  // its other name is not in SUB yet
  files.renameFile("X2A05123.456", "SUB\\FOO.000");
  EXPECT_TRUE(files.hasSecondName("SUB\\FOO.000", "SUB\\FOO.LZH"));
  EXPECT_TRUE(files.sameFile("SUB\\FOO.000", "SUB\\FOO.LZH"));
  files.renameFile("OTHER.LZH", "ANOTHER.LZH");
  EXPECT_FALSE(files.hasSecondName("ANOTHER.LZH", "ANOTHER.000"));
}

TEST_F(LinuxFilesTest, RenameToASecondNameRemovesOnlyTheOldName) {
  dir.write("x2a05123.456", "the file");
  makeHardLink(dir / "x2a05123.456", dir / "FOO.LZH");
  dir.write("TWIN.LZH", "the file");
  EXPECT_EQ(failureOf([&] { files.renameFile("X2A05123.456", "TWIN.LZH"); }), "File already exists");
  EXPECT_EQ(failureOf([&] { files.renameFile("X2A05123.456", "x2a05123.456"); }), "File already exists");
  files.renameFile("X2A05123.456", "FOO.LZH");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"FOO.LZH", "TWIN.LZH"}));
  EXPECT_EQ(dir.read("FOO.LZH"), "the file");
  EXPECT_EQ(files.findFile("X2A05123.456").bytes(), "");
  EXPECT_FALSE(files.sameFile("FOO.LZH", "X2A05123.456"));
}

TEST_F(LinuxFilesTest, RenameFailuresOfMissingAndUnfitSources) {
  makeDir(dir / "DIR.LZH");
  makeFifo(dir / "FIFO.LZH");
  dir.write("A.LZH", "a");
  const auto before = snapshot(dir.path());
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"NONE.LZH", "B.LZH", "File not found"},
      {"DIR.LZH", "B.LZH", "File not found"},
      {"FIFO.LZH", "B.LZH", "File not found"},
      {".", "B.LZH", "File not found"},
      {"NONE\\A.LZH", "B.LZH", "Path not found"},
      {"A.LZH", "NONE\\B.LZH", "Path not found"},
      {"A.LZH", ".", "File already exists"},
      {"A.LZH", "B*.LZH", "Bad file name"},
      {"A?.LZH", "B.LZH", "Bad file name"},
      {"A.LZH", "..000", "Bad file name"},
      {"A.LZH", "", "Bad file name"},
      {"A.LZH", "C:B.LZH", "Device unavailable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { files.renameFile(c.from, c.to); }), c.message) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(LinuxFilesTest, RenamesWithinSubDirectories) {
  makeDir(dir / "sub");
  dir.write("sub/foo.lzh", "foo");
  files.renameFile("SUB\\FOO.LZH", "FOO.LZH");
  EXPECT_EQ(dir.read("FOO.LZH"), "foo");
  files.renameFile("FOO.LZH", "SUB/BAR.LZH");
  EXPECT_EQ(dir.list("sub"), std::vector<std::string>{"BAR.LZH"});
  EXPECT_EQ(files.findFile("SUB\\BAR.LZH").bytes(), "BAR.LZH");
  EXPECT_EQ(files.findFile("FOO.LZH").bytes(), "");
}

// The names come from the table file: nothing outside the current directory
// may be named, whichever way a name tries.
TEST(LinuxFilesConfinementTest, EscapesAreRefusedWithNothingMoved) {
  TempDir base;
  makeDir(base / "outside");
  base.write("outside/A.LZH", "outside");
  base.write("A.LZH", "above");
  makeDir(base / "work");
  makeDir(base / "work/sub");
  base.write("work/X.LZH", "inside");
  makeLink("../outside", base / "work/LINK");
  makeLink("../../outside", base / "work/sub/DEEP");
  LinuxFiles files(base / "work");
  const auto before = snapshot(base.path());

  struct Case {
    const char* from;
    const char* to;
  };
  const std::vector<Case> renames = {
      {"..\\..\\A.LZH", "B.LZH"},
      {"..\\A.LZH", "B.LZH"},
      {"\\A.LZH", "B.LZH"},
      {"/A.LZH", "B.LZH"},
      {"LINK\\A.LZH", "B.LZH"},
      {"SUB\\DEEP\\A.LZH", "B.LZH"},
      {"X.LZH", "..\\X.LZH"},
      {"X.LZH", "\\X.LZH"},
      {"X.LZH", "LINK\\X.LZH"},
      {"X.LZH", "link/x.lzh"},
      {"SUB\\..\\..\\A.LZH", "B.LZH"},
  };
  for (const Case& c : renames) {
    EXPECT_EQ(failureOf([&] { files.renameFile(c.from, c.to); }), "Path not found") << c.from << " -> " << c.to;
  }
  for (const char* pattern : {"..\\A.LZH", "\\A.LZH", "LINK\\A.LZH", "LINK\\", "SUB\\DEEP\\A.LZH"}) {
    EXPECT_EQ(failureOf([&] { (void)files.findFile(pattern); }), "Path not found") << pattern;
    EXPECT_EQ(failureOf([&] { files.openTable(pattern); }), "Path not found") << pattern;
  }
  EXPECT_EQ(failureOf([&] { (void)files.findFile("SUB\\DEEP\\*.*"); }), "Path not found");
  EXPECT_EQ(failureOf([&] { files.openLog("LINK\\VOLRA105.ERR"); }), "Path not found");

  // A lead byte takes a "/" or a NUL as its second byte; such a name has no
  // host form (the host would read the "/" as a separator, here leading
  // through a link named by the lead byte alone).
  makeLink("../outside", base / "work/\x81");
  const std::string slashName = "\x81/B.LZH";
  const std::string nulName("\x81\0B.LZH", 7);
  const auto beforeLeadBytes = snapshot(base.path());
  for (const std::string& name : {slashName, nulName}) {
    EXPECT_EQ(failureOf([&] { files.renameFile("X.LZH", name); }), "Bad file name");
    EXPECT_EQ(failureOf([&] { files.openLog(name); }), "Bad file name");
  }
  EXPECT_EQ(snapshot(base.path()), beforeLeadBytes);
  fs::remove(base / "work/\x81");
  EXPECT_EQ(snapshot(base.path()), before);
}

TEST_F(LinuxFilesTest, OpenFilesCannotBeRenamed) {
  dir.write("MIXTURE", "table");
  ASSERT_EQ(::link((dir / "MIXTURE").c_str(), (dir / "ALIAS").c_str()), 0);
  files.openLog("VOLRA105.ERR");
  files.openTable("mixture");
  EXPECT_EQ(failureOf([&] { files.renameFile("MIXTURE", "OTHER"); }), "File already open");
  EXPECT_EQ(failureOf([&] { files.renameFile("ALIAS", "OTHER"); }), "File already open") << "the same file";
  EXPECT_EQ(failureOf([&] { files.renameFile("VOLRA105.ERR", "OTHER"); }), "File already open");
  EXPECT_EQ(failureOf([&] { files.openTable("VOLRA105.ERR"); }), "File already open");
  EXPECT_TRUE(dir.exists("MIXTURE"));
  EXPECT_TRUE(dir.exists("VOLRA105.ERR"));

  files.closeAll();
  files.closeAll();  // harmless twice
  files.renameFile("MIXTURE", "OTHER");
  EXPECT_TRUE(dir.exists("OTHER"));
}

// ---- The error log ---------------------------------------------------------

TEST_F(LinuxFilesTest, LogIsCreatedUnderItsUpperCaseName) {
  files.openLog("volra105.err");
  files.logLine("JOB1/No file : X2A05123.456");
  EXPECT_EQ(dir.read("VOLRA105.ERR"), "JOB1/No file : X2A05123.456\r\n") << "on disk before the run ends";
  files.logLine(sjis("No conv. : A→B"));
  files.closeAll();
  EXPECT_EQ(dir.read("VOLRA105.ERR"), "JOB1/No file : X2A05123.456\r\n" + sjis("No conv. : A→B") + "\r\n");
}

TEST_F(LinuxFilesTest, LogOfAnyCaseIsAppendedTo) {
  dir.write("volra105.err", "old\r\n");
  files.openLog("VOLRA105.ERR");
  files.logLine("new");
  files.closeAll();
  EXPECT_EQ(dir.list(), std::vector<std::string>{"volra105.err"});
  EXPECT_EQ(dir.read("volra105.err"), "old\r\nnew\r\n");
}

// The end mark is looked for in the file as it was opened.
TEST_F(LinuxFilesTest, LogEndingInAnEndMarkIsWrittenFromTheMark) {
  dir.write("volra105.err", "x\x1A" + std::string(127, 'b'));
  files.openLog("VOLRA105.ERR");
  files.logLine("NEW");
  files.closeAll();
  EXPECT_EQ(dir.read("volra105.err"), "xNEW\r\n");
}

TEST_F(LinuxFilesTest, LogNameHeldByAnotherKindOfEntry) {
  makeDir(dir / "VOLRA105.ERR");
  EXPECT_EQ(failureOf([&] { files.openLog("VOLRA105.ERR"); }), "Permission denied");
  makeFifo(dir / "FIFO.ERR");
  EXPECT_EQ(failureOf([&] { files.openLog("FIFO.ERR"); }), "Permission denied") << "and does not block";
  makeLink("elsewhere", dir / "LINK.ERR");
  EXPECT_EQ(failureOf([&] { files.openLog("LINK.ERR"); }), "Permission denied");
  EXPECT_FALSE(dir.exists("elsewhere"));
}

// A failure keeps every logged line, adds nothing to the log, and ends with
// exit code 255.
TEST_F(LinuxFilesTest, FailureEndingKeepsTheLogAndReturns255) {
  dir.write("MIXTURE", "table");
  files.openLog("VOLRA105.ERR");
  files.openTable("MIXTURE");
  files.logLine("JOB1/No file : X2A05123.456");
  const std::string message = failureOf([&] { files.renameFile("MIXTURE", "NEW"); });
  testing::FakeConsole console;
  EXPECT_EQ(failureEnding(console, files, message), 255);
  EXPECT_EQ(console.output, "\r\nFile already open\r\n");
  EXPECT_EQ(dir.read("VOLRA105.ERR"), "JOB1/No file : X2A05123.456\r\n");
  EXPECT_EQ(failureOf([&] { files.logLine("after the end"); }), "Bad file number") << "the log is closed";
}

// ---- The table file --------------------------------------------------------

// The line rules themselves are the table reader's (table_reader_test.cpp).
TEST_F(LinuxFilesTest, TableOfAnyCaseIsReadFromItsStartAtEachOpening) {
  dir.write("table",
            "A\r\nB\x1A"
            "C\r\n");
  files.openTable("TABLE");
  EXPECT_EQ(files.readTableLine().bytes(), "A");
  files.openTable("TABLE");
  EXPECT_EQ(readAllLines(files), (std::vector<std::string>{"A", "B"}));
  files.openTable("TABLE");
  files.closeAll();
  EXPECT_TRUE(files.tableAtEnd());
}

TEST_F(LinuxFilesTest, TableOpeningFailures) {
  makeDir(dir / "DIRTABLE");
  makeFifo(dir / "FIFO");
  dir.write("REAL", "");
  makeLink("REAL", dir / "LINK");
  struct Case {
    const char* name;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"", "Bad file name or number"}, {"NONE", "File not found"}, {"DIRTABLE", "File not found"},
      {"FIFO", "File not found"},      {"LINK", "File not found"}, {"REAL\\", "Path not found"},
      {"*", "Bad file name"},          {"RE?L", "Bad file name"},  {"B:REAL", "Device unavailable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { files.openTable(c.name); }), c.message) << "table '" << c.name << "'";
  }
}

TEST_F(LinuxFilesTest, TableSaysHowItsTextIsRead) {
  dir.write("SJIS.TXT", sjis("ゲーム\r\n"));
  dir.write("UTF8.TXT", "ゲーム\n");
  EXPECT_EQ(files.openTable("SJIS.TXT"), TableEncoding::shiftJis);
  EXPECT_EQ(readAllLines(files), std::vector<std::string>{sjis("ゲーム")});
  EXPECT_EQ(files.openTable("UTF8.TXT"), TableEncoding::utf8);
  EXPECT_EQ(readAllLines(files), std::vector<std::string>{sjis("ゲーム")});
}

// A table named by a host path: any regular file the user can name, through
// links too, from the current directory (the one the files stand for).
TEST(LinuxFilesHostTableTest, RegularFilesAnywhereAndNothingElse) {
  TempDir base;
  makeDir(base / "work");
  makeDir(base / "other");
  base.write("other/download-log.txt", "92/10/05 12:34:56 RECV FOO.LZH\r\n");
  base.write("work/mine.txt", "MINE\r\n");
  makeLink("../other/download-log.txt", base / "work/LINK.TXT");
  makeLink("../other", base / "work/dirlink");
  makeLink("missing", base / "work/DANGLING");
  makeFifo(base / "work/FIFO");
  LinuxFiles files(base / "work");

  struct Case {
    std::string path;
    bool isFile;
  };
  const std::vector<Case> cases = {
      {"../other/download-log.txt", true},
      {base / "other/download-log.txt", true},
      {"mine.txt", true},
      {"LINK.TXT", true},
      {"dirlink/download-log.txt", true},
      {"MINE.TXT", false},
      {"../other", false},
      {"dirlink", false},
      {"DANGLING", false},
      {"FIFO", false},
      {"none", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files.isHostFile(c.path), c.isFile) << "'" << c.path << "'";
    if (!c.isFile) continue;
    EXPECT_EQ(files.openHostTable(c.path), TableEncoding::shiftJis) << c.path;
    EXPECT_FALSE(readAllLines(files).empty()) << c.path;
  }
  EXPECT_EQ(failureOf([&] { (void)files.openHostTable("none"); }), "File not found");
  EXPECT_EQ(failureOf([&] { (void)files.openHostTable("FIFO"); }), "File not found") << "and does not block";
  EXPECT_EQ(failureOf([&] { (void)files.openHostTable(""); }), "Bad file name or number");
}

// The error log by a host path is still the open log; the table opened by a
// host path is held open like any other.
TEST(LinuxFilesHostTableTest, OpenFilesStayApart) {
  TempDir base;
  makeDir(base / "work");
  makeLink("work/VOLRA105.ERR", base / "log-link");
  base.write("work/TABLE.TXT", "");
  LinuxFiles files(base / "work");
  files.openLog("VOLRA105.ERR");
  EXPECT_EQ(failureOf([&] { (void)files.openHostTable("../log-link"); }), "File already open");
  EXPECT_EQ(failureOf([&] { (void)files.openHostTable(base / "work/VOLRA105.ERR"); }), "File already open");
  (void)files.openHostTable("../work/TABLE.TXT");
  EXPECT_EQ(failureOf([&] { files.renameFile("TABLE.TXT", "OTHER.TXT"); }), "File already open");
  files.closeAll();
  EXPECT_EQ(base.list("work"), (std::vector<std::string>{"TABLE.TXT", "VOLRA105.ERR"}));
}

// ---- Failures the machine itself causes ---------------------------------------

// A write-protected directory: run as an unprivileged user where the tests
// run as root, since root passes every permission check.
TEST(LinuxFilesPermissionTest, ReadOnlyDirectoryAndUnreadableTable) {
  TempDir dir;
  dir.write("A.LZH", "a");
  dir.write("TABLE", "secret");
  ASSERT_EQ(::chmod((dir / "TABLE").c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  const std::string result = inChild([&]() -> std::string {
    if (std::string why = becomeUnprivileged(); !why.empty()) return why;
    LinuxFiles files(dir.path());
    return failureOf([&] { files.renameFile("A.LZH", "B.LZH"); }) + " / " +
           failureOf([&] { files.openLog("VOLRA105.ERR"); }) + " / " + failureOf([&] { files.openTable("TABLE"); });
  });
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_CHILD_RESULT(result, "Permission denied / Permission denied / Permission denied");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.LZH", "TABLE"}));
}

// A write-protected disk: the directory mounted read-only.
TEST(LinuxFilesPermissionTest, ReadOnlyFileSystem) {
  TempDir dir;
  dir.write("A.LZH", "a");
  const std::string result = inChild([&]() -> std::string {
    if (std::string why = enterMountNamespace(); !why.empty()) return why;
    if (::mount(dir.path().c_str(), dir.path().c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return std::string(kSkipPrefix) + "cannot mount read-only: " + std::strerror(errno);
    }
    LinuxFiles files(dir.path());
    return failureOf([&] { files.renameFile("A.LZH", "B.LZH"); }) + " / " +
           failureOf([&] { files.openLog("VOLRA105.ERR"); });
  });
  EXPECT_CHILD_RESULT(result, "Permission denied / Permission denied");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"A.LZH"});
}

// A full disk: a tiny file system.  The log keeps whole lines only.
TEST(LinuxFilesDiskTest, FullDiskEndsTheRunWithWholeLogLines) {
  TempDir dir;
  const std::string line = "JOB1/No file : X2A05123.456";
  const std::string result = inChild([&]() -> std::string {
    if (std::string why = enterMountNamespace(); !why.empty()) return why;
    if (std::string why = mountTmpfs(dir.path(), "size=8k"); !why.empty()) return why;
    LinuxFiles files(dir.path());
    files.openLog("VOLRA105.ERR");
    std::string message = kNoFailure;
    for (int i = 0; i < 100000 && message == kNoFailure; ++i) message = failureOf([&] { files.logLine(line); });
    files.closeAll();
    std::ifstream in(dir / "VOLRA105.ERR", std::ios::binary);
    const std::string log(std::istreambuf_iterator<char>(in), {});
    const std::size_t whole = line.size() + 2;
    const bool onlyWholeLines =
        !log.empty() && log.size() % whole == 0 && log.substr(log.size() - whole) == line + "\r\n";
    return message + (onlyWholeLines ? " / whole lines" : " / log of " + std::to_string(log.size()) + " bytes");
  });
  EXPECT_CHILD_RESULT(result, "Disk full / whole lines");
}

// Another disk: a file system mounted on a sub-directory.
TEST(LinuxFilesDiskTest, RenameAcrossDisks) {
  TempDir dir;
  makeDir(dir / "SUB");
  const std::string result = inChild([&]() -> std::string {
    if (std::string why = enterMountNamespace(); !why.empty()) return why;
    if (std::string why = mountTmpfs(dir / "SUB", "size=64k"); !why.empty()) return why;
    std::ofstream(dir / "SUB/A.LZH") << "a";
    LinuxFiles files(dir.path());
    const std::string message = failureOf([&] { files.renameFile("SUB\\A.LZH", "A.LZH"); });
    return message + (files.findFile("SUB\\A.LZH").bytes() == "A.LZH" ? " / still there" : " / moved");
  });
  EXPECT_CHILD_RESULT(result, "Rename across disks / still there");
}

// A damaged medium: the table file is, by a bind mount, a file whose reading
// fails with an I/O error (the process's memory at address 0).
TEST(LinuxFilesDiskTest, ReadErrorOfTheTable) {
  TempDir dir;
  dir.write("TABLE", "");
  const std::string result = inChild([&]() -> std::string {
    if (std::string why = enterMountNamespace(); !why.empty()) return why;
    if (::mount("/proc/self/mem", (dir / "TABLE").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return std::string(kSkipPrefix) + "cannot bind a failing file: " + std::strerror(errno);
    }
    LinuxFiles files(dir.path());
    // The opening reads the table through once already.
    return failureOf([&] {
      (void)files.openTable("TABLE");
      (void)files.tableAtEnd();
    });
  });
  EXPECT_CHILD_RESULT(result, "Disk-media error");
}

TEST_F(LinuxFilesTest, CloseAllClosesEverything) {
  dir.write("MIXTURE", "");
  files.openLog("VOLRA105.ERR");
  files.openTable("MIXTURE");
  files.closeAll();
  files.renameFile("MIXTURE", "TABLE");
  files.renameFile("VOLRA105.ERR", "OLD.ERR");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"OLD.ERR", "TABLE"}));
}

TEST(LinuxFilesDirectoryTest, MissingCurrentDirectory) {
  LinuxFiles files("/nonexistent/volra-test");
  EXPECT_EQ(failureOf([&] { (void)files.findFile("A.LZH"); }), "Path not found");
}

}  // namespace
}  // namespace volra

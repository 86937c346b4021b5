// What the Linux primitives make of the errors of renameat2 and linkat, and
// which way the rename (files/no_replace_rename.h) then takes, on a real
// scratch directory.  Each case runs in a child process under a seccomp
// filter that answers those calls with the error a file system without them
// gives; the permission rule for hard links is met for real as the user
// "nobody" (when the tests run as root), and otherwise by the filter on a
// file whose owner a user namespace does not map.

#include "platform/linux/hard_link_rule.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "files/no_replace_rename.h"
#include "platform/linux/linux_host_files.h"
#include "tests/support/failure.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "text/run_stop.h"

namespace volra::linux_host {
namespace {

using files::HostDirectory;
using files::MoveOutcome;
using ::volra::testing::failureOf;
using ::volra::testing::kNoFailure;
using ::volra::testing::TempDir;

constexpr char kSkip[] = "skip: ";

const char* nameOf(MoveOutcome outcome) {
  constexpr const char* kNames[] = {"done", "taken", "unsupported", "refused"};
  return kNames[static_cast<int>(outcome)];
}

// A directory that notes each rename primitive called through it, with its
// answer, as the tests' in-memory host does: "link x.lzh refused".
class Recording final : public HostDirectory {
 public:
  Recording(std::unique_ptr<HostDirectory> inner, std::vector<std::string>& moves)
      : inner_(std::move(inner)), moves_(moves) {}

  void list(files::ListingSink& sink) override { inner_->list(sink); }
  files::ChangeStamp stamp() override { return inner_->stamp(); }
  Child openDirectory(const std::string& hostName) override { return inner_->openDirectory(hostName); }
  std::optional<files::EntryStatus> status(const std::string& hostName) override { return inner_->status(hostName); }
  MoveOutcome renameNoReplace(const std::string& from, HostDirectory& toDirectory, const std::string& to) override {
    return note("renameNoReplace", to, inner_->renameNoReplace(from, innerOf(toDirectory), to));
  }
  MoveOutcome link(const std::string& from, HostDirectory& toDirectory, const std::string& to) override {
    return note("link", to, inner_->link(from, innerOf(toDirectory), to));
  }
  MoveOutcome createExclusive(const std::string& hostName, std::string_view contents) override {
    return note("createExclusive", hostName, inner_->createExclusive(hostName, contents));
  }
  void renameReplacing(const std::string& from, HostDirectory& toDirectory, const std::string& to) override {
    moves_.push_back("renameReplacing " + to);
    inner_->renameReplacing(from, innerOf(toDirectory), to);
  }
  void remove(const std::string& hostName) override { inner_->remove(hostName); }
  std::unique_ptr<files::HostFile> openFile(const std::string& hostName, files::FileOpening how) override {
    return inner_->openFile(hostName, how);
  }
  std::optional<std::string> sync() override { return inner_->sync(); }

 private:
  static HostDirectory& innerOf(HostDirectory& directory) { return *static_cast<Recording&>(directory).inner_; }
  MoveOutcome note(const char* call, const std::string& to, MoveOutcome outcome) {
    moves_.push_back(std::string(call) + " " + to + " " + nameOf(outcome));
    return outcome;
  }

  std::unique_ptr<HostDirectory> inner_;
  std::vector<std::string>& moves_;
};

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "the seccomp filter of these tests knows x86-64 and AArch64 only"
#endif

// In a child: from now on renameat2 fails with renameError and linkat with
// linkError (0 leaves the call alone).  Returns a skip reason, or "".
std::string refuseCalls(int renameError, int linkError) {
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const auto& [call, error] : {std::pair{SYS_renameat2, renameError}, std::pair{SYS_linkat, linkError}}) {
    if (error == 0) continue;
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
    return std::string(kSkip) + "no seccomp filter: " + std::strerror(errno);
  }
  return "";
}

// Runs body in a child process and gives the text it returned.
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

#define EXPECT_CHILD_RESULT(result, expected)                          \
  do {                                                                 \
    const std::string childResult = (result);                          \
    if (childResult.rfind(kSkip, 0) == 0) GTEST_SKIP() << childResult; \
    EXPECT_EQ(childResult, (expected));                                \
  } while (false)

// The lines of a rename's report: each move, then how each rename ended.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// In a child: renames a.lzh to x.lzh and b.lzh to y.lzh, then c.lzh onto the
// taken name held.lzh, through the rename's ways over dir, and reports the
// moves, the failures and the files left.
std::string renameThree(const TempDir& dir) {
  std::vector<std::string> report;
  Recording root(linuxHostFiles(dir.path())->openCurrentDirectory(), report);
  files::NoReplaceRename renamer;
  // The failure, or what the rename answered when it was not done.
  auto attempt = [&](const std::string& from, const std::string& to) {
    std::string answer;
    const std::string failure = failureOf([&] {
      const files::MoveOutcome outcome = renamer.rename(root, from, root, to);
      if (outcome == files::MoveOutcome::taken) answer = "taken";
      if (outcome == files::MoveOutcome::missing) answer = "missing";
    });
    return answer.empty() ? failure : answer;
  };
  const std::string first = attempt("a.lzh", "x.lzh");
  const std::string second = attempt("b.lzh", "y.lzh");
  const std::string third = attempt("c.lzh", "held.lzh");
  report.push_back(first + ", " + second + ", " + third);
  std::string files;
  for (const std::string& name : dir.list()) files += name + "=" + dir.read(name) + " ";
  report.push_back(files);
  return joined(report);
}

void plantThree(const TempDir& dir) {
  dir.write("a.lzh", "a");
  dir.write("b.lzh", "b");
  dir.write("c.lzh", "c");
  dir.write("held.lzh", "theirs");
}

struct ErrnoCase {
  const char* name;
  int renameError;
  int linkError;
  std::vector<std::string> moves;
};

void PrintTo(const ErrnoCase& c, std::ostream* out) { *out << c.name; }

class Errors : public ::testing::TestWithParam<ErrnoCase> {};

// Each error of a missing call takes the rename to the next way, the ways
// the file system lacks are not tried again in the directory, a link refused
// for its file is, and the taken name is never replaced.
TEST_P(Errors, TakeTheRenameToTheNextWay) {
  const ErrnoCase& c = GetParam();
  TempDir dir;
  plantThree(dir);
  std::vector<std::string> expected = c.moves;
  expected.push_back(std::string(kNoFailure) + ", " + kNoFailure + ", taken");
  expected.push_back("c.lzh=c held.lzh=theirs x.lzh=a y.lzh=b ");
  EXPECT_CHILD_RESULT(inChild([&] {
                        if (std::string why = refuseCalls(c.renameError, c.linkError); !why.empty()) return why;
                        return renameThree(dir);
                      }),
                      joined(expected));
}

const std::vector<std::string> kByLink = {"renameNoReplace x.lzh unsupported", "link x.lzh done", "link y.lzh done",
                                          "link held.lzh taken"};
const std::vector<std::string> kByPlaceholder = {"renameNoReplace x.lzh unsupported", "link x.lzh unsupported",
                                                 "createExclusive x.lzh done",        "renameReplacing x.lzh",
                                                 "createExclusive y.lzh done",        "renameReplacing y.lzh",
                                                 "createExclusive held.lzh taken"};

INSTANTIATE_TEST_SUITE_P(
    Calls, Errors,
    ::testing::Values(ErrnoCase{"RenameEinval", EINVAL, 0, kByLink}, ErrnoCase{"RenameEnosys", ENOSYS, 0, kByLink},
                      ErrnoCase{"RenameEopnotsupp", EOPNOTSUPP, 0, kByLink},
                      // The caller owns the files: no permission rule refuses the owner.
                      ErrnoCase{"LinkEpermOfAnOwnFile", EINVAL, EPERM, kByPlaceholder},
                      ErrnoCase{"LinkEnosys", EINVAL, ENOSYS, kByPlaceholder},
                      ErrnoCase{"LinkEopnotsupp", EINVAL, EOPNOTSUPP, kByPlaceholder},
                      // A file with the most links it can have: the next file may take one.
                      ErrnoCase{
                          "LinkEmlink",
                          EINVAL,
                          EMLINK,
                          {"renameNoReplace x.lzh unsupported", "link x.lzh refused", "createExclusive x.lzh done",
                           "renameReplacing x.lzh", "link y.lzh refused", "createExclusive y.lzh done",
                           "renameReplacing y.lzh", "link held.lzh refused", "createExclusive held.lzh taken"}}),
    [](const ::testing::TestParamInfo<ErrnoCase>& testCase) { return std::string(testCase.param.name); });

// ---- The permission rule for hard links --------------------------------------

// In a child: leaves root for the user "nobody", still able to write its own
// files under /proc.  Returns a skip reason, or "".
std::string becomeNobody() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
      ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) {
    return std::string(kSkip) + "cannot become the user nobody: " + std::strerror(errno);
  }
  return "";
}

bool writeFile(const char* path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.flush();
  return file.good();
}

std::string protectedHardLinks() {
  std::ifstream setting("/proc/sys/fs/protected_hardlinks");
  std::string value;
  setting >> value;
  return value;
}

// Files of root's, renamed by nobody in a directory open to all.
struct ForeignCase {
  const char* name;
  mode_t mode;    // of the files
  int linkError;  // what the filter answers a link with, or 0 for the kernel's own answer
  std::vector<std::string> expected;
};

void PrintTo(const ForeignCase& c, std::ostream* out) { *out << c.name; }

class PermissionRuleOfForeignFiles : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(PermissionRuleOfForeignFiles, TellsTheRulesRefusalFromTheFileSystems) {
  const ForeignCase& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user's needs root to make";
  if (c.linkError == 0 && protectedHardLinks() != "1") GTEST_SKIP() << "fs.protected_hardlinks is not 1 here";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0) << std::strerror(errno);
  plantThree(dir);
  for (const std::string& name : dir.list()) ASSERT_EQ(::chmod((dir / name).c_str(), c.mode), 0);
  EXPECT_CHILD_RESULT(inChild([&] {
                        if (std::string why = becomeNobody(); !why.empty()) return why;
                        if (std::string why = refuseCalls(EINVAL, c.linkError); !why.empty()) return why;
                        return renameThree(dir);
                      }),
                      joined(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Files, PermissionRuleOfForeignFiles,
    ::testing::Values(
        // Files nobody may write: the kernel itself refuses each link, file by
        // file, and the rename goes through its placeholder each time, trying
        // the link again for the next file.  The kernel finds the taken name
        // before it asks the rule.
        ForeignCase{
            "NotWritable",
            0644,
            0,
            {"renameNoReplace x.lzh unsupported", "link x.lzh refused", "createExclusive x.lzh done",
             "renameReplacing x.lzh", "link y.lzh refused", "createExclusive y.lzh done", "renameReplacing y.lzh",
             "link held.lzh taken", std::string(kNoFailure) + ", " + kNoFailure + ", taken",
             "c.lzh=c held.lzh=theirs x.lzh=a y.lzh=b "}},
        // Files nobody may read and write, which the rule lets through: the
        // EPERM the filter gives is the file system's, and no link is tried
        // again in the directory.
        ForeignCase{"ReadableAndWritable",
                    0666,
                    EPERM,
                    {"renameNoReplace x.lzh unsupported", "link x.lzh unsupported", "createExclusive x.lzh done",
                     "renameReplacing x.lzh", "createExclusive y.lzh done", "renameReplacing y.lzh",
                     "createExclusive held.lzh taken", std::string(kNoFailure) + ", " + kNoFailure + ", taken",
                     "c.lzh=c held.lzh=theirs x.lzh=a y.lzh=b "}}),
    [](const ::testing::TestParamInfo<ForeignCase>& testCase) { return std::string(testCase.param.name); });

// The same refusal as the filter gives it, told apart by whose the file is:
// in a user namespace of its own, the process is root there and has
// CAP_FOWNER, but not over a file whose owner the namespace does not map
// (a file of the real root's, mounted over a name of the directory).
TEST(PermissionRule, EpermIsTheFileSystemsOnlyWhereTheRuleCannotApply) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0) << std::strerror(errno);
  dir.write("foreign.lzh", "");
  EXPECT_CHILD_RESULT(inChild([&]() -> std::string {
                        // Root is made nobody first: the namespace is then one an ordinary
                        // user makes.
                        if (::geteuid() == 0) {
                          if (std::string why = becomeNobody(); !why.empty()) return why;
                        }
                        const uid_t uid = ::geteuid();
                        const gid_t gid = ::getegid();
                        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
                          return std::string(kSkip) + "no user namespace: " + std::strerror(errno);
                        }
                        if (!writeFile("/proc/self/setgroups", "deny") ||
                            !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                            !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
                          return std::string(kSkip) + "cannot map the user namespace's ids";
                        }
                        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                            ::mount("/etc/passwd", (dir / "foreign.lzh").c_str(), nullptr, MS_BIND, nullptr) != 0) {
                          return std::string(kSkip) + "cannot mount a file of root's: " + std::strerror(errno);
                        }
                        // Own files made here are owned by the namespace's root.
                        const int fd = ::open((dir / "made.lzh").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                        if (fd < 0) return std::string("cannot create: ") + std::strerror(errno);
                        ::close(fd);
                        if (std::string why = refuseCalls(0, EPERM); !why.empty()) return why;
                        const std::unique_ptr<HostDirectory> root = linuxHostFiles(dir.path())->openCurrentDirectory();
                        std::string answers;
                        for (const char* name : {"foreign.lzh", "made.lzh"}) {
                          answers += std::string(name) + " " + nameOf(root->link(name, *root, "new.lzh")) + ", ";
                        }
                        return answers;
                      }),
                      "foreign.lzh refused, made.lzh unsupported, ");
}

}  // namespace
}  // namespace volra::linux_host

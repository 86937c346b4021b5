#include "tests/fs/traced_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

#include "tests/support/process.h"
#include "tests/support/run_volra.h"

namespace volra::testing {
namespace {

// The name of a system call that adds or removes a name, or nullptr.
const char* nameCallOf(unsigned long long nr) {
  switch (nr) {
#ifdef SYS_rename
    case SYS_rename:
      return "rename";
#endif
#ifdef SYS_link
    case SYS_link:
      return "link";
#endif
#ifdef SYS_unlink
    case SYS_unlink:
      return "unlink";
#endif
    case SYS_renameat:
      return "renameat";
    case SYS_renameat2:
      return "renameat2";
    case SYS_linkat:
      return "linkat";
    case SYS_unlinkat:
      return "unlinkat";
    default:
      return nullptr;
  }
}

bool isFlushCall(unsigned long long nr) { return nr == SYS_fsync || nr == SYS_fdatasync; }

// True when the call at its entry opens a file only if its name is free.
bool isExclusiveCreate(const __ptrace_syscall_info& info) {
  constexpr unsigned long long kExclusive = O_CREAT | O_EXCL;
  if (info.entry.nr == SYS_openat) return (info.entry.args[2] & kExclusive) == kExclusive;
#ifdef SYS_open
  if (info.entry.nr == SYS_open) return (info.entry.args[1] & kExclusive) == kExclusive;
#endif
  return false;
}

std::string descriptorPath(pid_t pid, unsigned long long fd) {
  char buffer[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  return n < 0 ? "?" : std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

TracedRun traceVolra(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                     std::optional<KillPoint> killAt, const TraceHooks& hooks) {
  const int inputFd = scratchFile(input);
  const int outputFd = scratchFile("");
  std::vector<std::string> command{volraBinary()};
  command.insert(command.end(), args.begin(), args.end());
  ChildSetup setup;
  setup.input = inputFd;
  setup.output = outputFd;
  setup.dir = dir;
  setup.beforeExec = [&hooks] {
    if (hooks.inChild) hooks.inChild();
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kCannotSetUp);
    ::raise(SIGSTOP);  // for the tracer to set its options
  };
  const pid_t pid = startProcess(command, setup);
  ::close(inputFd);

  TracedRun run;
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  bool inNameCall = false;
  bool killSent = false;
  int pass = 0;  // the signal to hand on to the program
  for (;;) {
    if (!killSent) ::ptrace(PTRACE_SYSCALL, pid, nullptr, pass);
    pass = 0;
    if (::waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
    if (WIFEXITED(status)) {
      run.exitCode = WEXITSTATUS(status);
      break;
    }
    if (WIFSIGNALED(status)) {
      run.killed = killSent && WTERMSIG(status) == SIGKILL;
      break;
    }
    if (killSent) continue;
    const int signal = WSTOPSIG(status);
    if (signal != (SIGTRAP | 0x80)) {
      // The stop after exec is an event, not a signal; any other is handed on.
      if (status >> 16 == 0) pass = signal;
      continue;
    }
    __ptrace_syscall_info info{};
    ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info);
    const std::size_t count = run.nameCalls.size();
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      if (const char* name = nameCallOf(info.entry.nr)) {
        if (hooks.atNameCall) hooks.atNameCall(count);
        run.nameCalls.push_back({name, 0});
        inNameCall = true;
        if (killAt && killAt->nameCall == count && killAt->moment == KillMoment::before) {
          ::kill(pid, SIGKILL);
          killSent = true;
        }
      } else if (isFlushCall(info.entry.nr)) {
        run.flushes.push_back({descriptorPath(pid, info.entry.args[0]), count});
      } else if (isExclusiveCreate(info)) {
        run.exclusiveCreates.push_back(count);
      }
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && inNameCall) {
      inNameCall = false;
      run.nameCalls.back().error = info.exit.is_error ? static_cast<int>(-info.exit.rval) : 0;
      if (killAt && killAt->nameCall == count - 1 && killAt->moment == KillMoment::after) {
        ::kill(pid, SIGKILL);
        killSent = true;
      }
    }
  }

  ::lseek(outputFd, 0, SEEK_SET);
  run.output = readAll(outputFd);
  ::close(outputFd);
  return run;
}

}  // namespace volra::testing

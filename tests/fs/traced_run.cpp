/*
 * Runs volra as a ptrace child and follows it from one system call stop to the next, noting name
 * calls, flushes and exclusive creates as it goes. The child stops itself before exec, so the
 * tracer can set its options first; from then on one loop resumes the child, waits for its next
 * stop and reads what the stop was. Name calls are numbered by the length of nameCalls, and hooks,
 * kills and pauses are placed by that number. Output goes to a scratch file that can be read while
 * the run stands still.
 */
#include "tests/fs/traced_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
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
  // The older calls are guarded because some architectures, arm64 among them, define only the
  // forms ending in "at".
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
  // Both bits must be set: O_CREAT alone also opens a file that exists. The flags are the third
  // argument of openat but the second of open.
  constexpr unsigned long long kExclusive = O_CREAT | O_EXCL;
  if (info.entry.nr == SYS_openat) return (info.entry.args[2] & kExclusive) == kExclusive;
#ifdef SYS_open
  if (info.entry.nr == SYS_open) return (info.entry.args[1] & kExclusive) == kExclusive;
#endif
  return false;
}

// True when the call is a poll whose first descriptor is standard input,
// waited on for reading: the console's wait for a key.
bool isInputWait(pid_t pid, const __ptrace_syscall_info& info) {
  const unsigned long long nr = info.entry.nr;
#ifdef SYS_poll
  const bool poll = nr == SYS_poll;
#else
  const bool poll = false;
#endif
  if (!poll && nr != SYS_ppoll) return false;
  pollfd first{};
  iovec local{&first, sizeof first};
  // args[0] is an address in the traced process, not in this one, so the first pollfd has to be
  // copied over. A copy that fails or comes up short counts as no input wait.
  iovec remote{reinterpret_cast<void*>(info.entry.args[0]), sizeof first};
  if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) != static_cast<ssize_t>(sizeof first)) return false;
  return first.fd == 0 && (first.events & POLLIN) != 0;
}

// Bytes written to fd and not read yet.
int unread(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

std::string shownSoFar(int outputFd) {
  std::string shown;
  char buffer[4096];
  for (off_t at = 0;;) {
    // pread leaves the file offset alone. The offset is shared with descriptors duplicated from
    // this one, so a plain read here could move the place where the program writes next.
    const ssize_t n = ::pread(outputFd, buffer, sizeof buffer, at);
    if (n <= 0) return shown;
    shown.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

std::string descriptorPath(pid_t pid, unsigned long long fd) {
  char buffer[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  // readlink adds no terminating zero, so the length comes from n.
  return n < 0 ? "?" : std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

TracedRun traceVolra(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                     std::optional<KillPoint> killAt, const TraceHooks& hooks) {
  TraceOptions options;
  options.input = input;
  options.killAt = killAt;
  options.hooks = hooks;
  return traceVolra(dir, args, options);
}

TracedRun traceVolra(const std::string& dir, const std::vector<std::string>& args, const TraceOptions& options) {
  const std::optional<KillPoint>& killAt = options.killAt;
  const std::optional<PausePoint>& pauseAt = options.pauseAt;
  int inputFd = -1;
  int keysFd = -1;  // the pipe's end the keys go into
  if (options.keys) {
    int fds[2];
    // Close-on-exec matters here: a copy of the writing end left open in volra would keep it from
    // ever seeing the end of its input.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    inputFd = fds[0];
    keysFd = fds[1];
  } else {
    inputFd = scratchFile(options.input);
  }
  const int outputFd = scratchFile("");
  std::vector<std::string> command{volraBinary()};
  command.insert(command.end(), args.begin(), args.end());
  ChildSetup setup;
  setup.input = inputFd;
  setup.output = outputFd;
  setup.dir = dir;
  const TraceHooks& hooks = options.hooks;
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
  try {
    // Set from the entry of a name call to its exit, because the information at an exit stop does
    // not carry the call's number.
    bool inNameCall = false;
    // Once set, the loop no longer resumes the child and just waits for its death to be reported.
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
        // A SIGKILL that did not come from this loop leaves killed false.
        run.killed = killSent && WTERMSIG(status) == SIGKILL;
        break;
      }
      if (killSent) continue;
      // PTRACE_O_TRACESYSGOOD sets bit 0x80 in system call stops, which tells them from a real
      // SIGTRAP.
      const int signal = WSTOPSIG(status);
      if (signal != (SIGTRAP | 0x80)) {
        // The stop after exec is an event, not a signal; any other is handed on.
        if (status >> 16 == 0) pass = signal;
        continue;
      }
      __ptrace_syscall_info info{};
      ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info);
      // At an entry this is the number of the call about to be recorded; at its exit the call is
      // already in the list, so its number is count - 1. For call 2, count is 2 at the entry and 3
      // at the exit.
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
          // These checks run cheapest first. With bytes still unread in the pipe the poll would
          // return at once, so no new keys are asked for.
          run.exclusiveCreates.push_back(count);
        } else if (keysFd >= 0 && unread(keysFd) == 0 && isInputWait(pid, info)) {
          const std::optional<std::string> keys = options.keys(InputWait{shownSoFar(outputFd), count});
          if (keys) {
            if (::write(keysFd, keys->data(), keys->size()) != static_cast<ssize_t>(keys->size())) {
              throw std::runtime_error("cannot write the keys");
            }
          } else {
            ::close(keysFd);
            // With the writing end closed the program sees the end of its input, and -1 stops
            // further questions to keys.
            keysFd = -1;
          }
        }
      } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && inNameCall) {
        inNameCall = false;
        // The kernel returns a negative errno: a rename refused with EEXIST gives -17 and is
        // recorded as 17.
        run.nameCalls.back().error = info.exit.is_error ? static_cast<int>(-info.exit.rval) : 0;
        if (killAt && killAt->nameCall == count - 1 && killAt->moment == KillMoment::after) {
          ::kill(pid, SIGKILL);
          killSent = true;
        }
        // The child stays stopped at the exit until the loop comes round and resumes it, so
        // whatever whilePaused does is finished before volra's next instruction.
        if (pauseAt && pauseAt->nameCall == count - 1 && !killSent) pauseAt->whilePaused();
      }
    }
  } catch (...) {
    // A pause or a key that failed: the run goes with it.
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    if (keysFd >= 0) ::close(keysFd);
    ::close(outputFd);
    throw;
  }
  if (keysFd >= 0) ::close(keysFd);

  ::lseek(outputFd, 0, SEEK_SET);
  run.output = readAll(outputFd);
  ::close(outputFd);
  return run;
}

}  // namespace volra::testing

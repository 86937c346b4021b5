/*
 * Forks children, puts their descriptors in place and turns the kernel's wait status into an
 * Ending. startProcess execs a program, while startChild runs a function of this process. Either
 * pid then goes to waitFor, or to endedYet until that gives an ending; after that the pid is used
 * up. Once forked, the child can't throw to the caller, so its setup errors become a message and
 * an exit code.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace volra::testing {
namespace {

// Writes a message on the child's standard error and ends the child.
[[noreturn]] void giveUp(const std::string& message, int code) {
  const std::string line = message + ": " + std::strerror(errno) + "\n";
  (void)!::write(2, line.data(), line.size());
  ::_exit(code);
}

// Makes fd the child's descriptor `target`, open across the exec, or
// closes target for kClosedStream.
void putOn(int fd, int target) {
  // kClosedStream is negative too (-2), so it has to be tested before the check that leaves the
  // stream alone.
  if (fd == kClosedStream) {
    ::close(target);
    return;
  }
  if (fd < 0) return;
  // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
  // cleared by hand. A real dup2 copy never carries it.
  if (fd == target) {
    ::fcntl(fd, F_SETFD, 0);
  } else if (::dup2(fd, target) < 0) {
    giveUp("cannot set up descriptor " + std::to_string(target), kNoProgram);
  }
}

// Closes every descriptor from 3 on.
void closeTheRest() {
  // When close_range fails, descriptors are closed one by one, up to 1024 if the limit is unknown.
  if (::close_range(3, ~0U, 0) == 0) return;
  const long most = ::sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < (most > 0 ? most : 1024); ++fd) ::close(static_cast<int>(fd));
}

Ending endingOf(int status) {
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  return {false, WEXITSTATUS(status)};
}

}  // namespace

pid_t startProcess(const std::vector<std::string>& argv, const ChildSetup& setup) {
  if (argv.empty()) throw std::runtime_error("startProcess: no program");
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  if (pid > 0) return pid;

  // login_tty replaces all three streams, so it must come before putOn, which may then redirect
  // single ones.
  if (setup.terminal >= 0 && ::login_tty(setup.terminal) != 0) giveUp("cannot take the terminal", kCannotSetUp);
  putOn(setup.input, 0);
  putOn(setup.output, 1);
  putOn(setup.error, 2);
  // The sources of the streams may be numbered above 2, so this waits until they have been copied.
  closeTheRest();
  if (!setup.dir.empty() && ::chdir(setup.dir.c_str()) != 0) giveUp("cannot enter " + setup.dir, kNoDirectory);
  for (const auto& [name, value] : setup.environment) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  if (setup.beforeExec) setup.beforeExec();
  ::execvp(words[0], words.data());
  giveUp("cannot run " + argv[0], kNoProgram);
}

pid_t startChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  if (pid > 0) return pid;
  // Stays the exit code when body throws. _exit then skips the exit handlers and stdio buffers
  // copied from the parent.
  int code = kNoProgram;
  try {
    code = body();
  } catch (...) {
  }
  ::_exit(code);
}

Ending waitFor(pid_t pid, rusage* usage) {
  int status = 0;
  pid_t waited = -1;
  do {
    waited = ::wait4(pid, &status, 0, usage);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) throw std::runtime_error("no child " + std::to_string(pid) + " to wait for");
  return endingOf(status);
}

std::optional<Ending> endedYet(pid_t pid) {
  int status = 0;
  const pid_t waited = ::waitpid(pid, &status, WNOHANG);
  if (waited == 0) return std::nullopt;
  if (waited != pid) throw std::runtime_error("no child " + std::to_string(pid) + " to wait for");
  return endingOf(status);
}

EndlessInput endlessInput() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // SIGPIPE goes back to its default so that the writer dies even if this process ignores the
  // signal. The writer also closes its copy of the read end; otherwise the pipe would keep a
  // reader and the writer would block forever.
  const pid_t writer = startChild([&] {
    ::signal(SIGPIPE, SIG_DFL);
    ::close(fds[0]);
    const std::string lines(4096, '\n');
    while (::write(fds[1], lines.data(), lines.size()) > 0) {
    }
    return 0;
  });
  ::close(fds[1]);
  return {fds[0], writer};
}

int scratchFile(const std::string& bytes) {
  char path[] = "/tmp/volra-scratch-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(path);
  if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ::close(fd);
    throw std::runtime_error("cannot write the scratch file");
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string readAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A pipe ends only when every write end is closed, so a caller must close its own copy first.
    // A read error also ends the text.
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string readUntilQuiet(int fd, int quietMs) {
  std::string text;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The wait starts again after each piece, so quietMs limits the silence and not the total
    // time.
    if (::poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN)) return text;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace volra::testing

#pragma once
// Child processes for the tests and the benchmark's timer, started in one
// place: the fork, the child's standard streams, terminal, directory and
// environment, the exec, the wait; input that never ends; and the comparison
// of a terminal's settings.  Linux only.  Nothing here needs GoogleTest.

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace volra::testing {

// A ChildSetup stream that the child starts with closed ("<&-").
inline constexpr int kClosedStream = -2;

// What a child is given before the program takes it over.
struct ChildSetup {
  // Descriptors that become its standard input, output and error; -1 leaves
  // the stream as this process has it, and kClosedStream closes it.  One
  // descriptor may serve more than one stream.
  int input = -1;
  int output = -1;
  int error = -1;
  // The second side of a pseudo-terminal, or -1: it becomes the child's
  // controlling terminal in a session of its own and all three of its
  // streams (login_tty), before the descriptors above are put in place.
  int terminal = -1;
  // The directory it runs in; empty for this process's own.
  std::string dir;
  // Environment variables set to a value, or removed (nullopt).
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // Called in the child last, just before the exec (to ask for ptrace, say);
  // it may end the child itself.
  std::function<void()> beforeExec;
};

// The exit codes of a child that could not become the program: the terminal
// (or what beforeExec asks for) could not be had, the directory entered, the
// program run.
inline constexpr int kCannotSetUp = 125;
inline constexpr int kNoDirectory = 126;
inline constexpr int kNoProgram = 127;

// Starts the program argv[0] (looked up in PATH when it holds no "/"), with
// argv as its arguments, in a child process set up by `setup`, and returns
// its pid.  The child holds no descriptor of this process but its three
// streams.  A child that cannot take the terminal, enter the directory or
// run the program says so on its standard error and exits with
// kCannotSetUp, kNoDirectory or kNoProgram.  Throws std::runtime_error when there is no
// argv[0] or no fork.
pid_t startProcess(const std::vector<std::string>& argv, const ChildSetup& setup = {});

// Runs body in a child process, which keeps every descriptor of this one and
// ends with body's result as its exit code (kNoProgram when body throws).
// Returns its pid; throws std::runtime_error when there is no fork.
pid_t startChild(const std::function<int()>& body);

// How a child ended.
struct Ending {
  bool signalled = false;
  int code = -1;  // the exit code, or the signal's number when signalled
  friend bool operator==(const Ending&, const Ending&) = default;
};

// Waits for the child pid to end and says how; with `usage`, also gives the
// resources it used (wait4).  Throws std::runtime_error when pid is no child
// of this process, or was waited for already.
Ending waitFor(pid_t pid, rusage* usage = nullptr);
// How the child pid ended, when it has (it is then waited for), or nothing
// while it runs.  Throws as waitFor does.
std::optional<Ending> endedYet(pid_t pid);

// Standard input that never ends: a child (`writer`) writes line ends into a
// pipe until the reader is gone, and then dies of SIGPIPE.  readFd is the
// pipe's read end, to be given to a child and closed here.
struct EndlessInput {
  int readFd = -1;
  pid_t writer = -1;
};
EndlessInput endlessInput();

// A file in /tmp, already unlinked, that holds `bytes` and is read from its
// start: a child's standard input, or its output to be read back (lseek to 0
// first).  Throws std::runtime_error when it cannot be made.
int scratchFile(const std::string& bytes);

// Everything read from fd up to its end; fd stays open.
std::string readAll(int fd);
// Everything readable from fd until nothing more comes for quietMs
// milliseconds, or fd ends.
std::string readUntilQuiet(int fd, int quietMs);

// True when two settings of a terminal have the same modes (input, output,
// control, local) and the same control characters.
bool sameSettings(const termios& a, const termios& b);

}  // namespace volra::testing

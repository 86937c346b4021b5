/*
 * Runs real children, mainly shell commands, and checks what they print and how they end. Several
 * tests go through run, which joins standard output and error in one pipe, drains it and then
 * waits for the child. The others call the waiting, reading and terminal helpers directly. The
 * shell checks look at /proc/self/fd to see which descriptors reached the program.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {

// How GoogleTest shows an ending that differs.
void PrintTo(const Ending& e, std::ostream* os) { *os << (e.signalled ? "signal " : "exit ") << e.code; }

namespace {

// A pipe whose read end the test keeps; its write end goes to a child.
struct Pipe {
  int readFd = -1;
  int writeFd = -1;
  Pipe() {
    int fds[2];
    // A constructor can't use GoogleTest's ASSERT macros, so a failure here ends the test program.
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    readFd = fds[0];
    writeFd = fds[1];
  }
  ~Pipe() {
    closeWrite();
    ::close(readFd);
  }
  // The destructor calls this again, so writeFd becomes -1: the number may belong to another file
  // by then.
  void closeWrite() {
    if (writeFd >= 0) ::close(writeFd);
    writeFd = -1;
  }
};

// What the program writes on its standard output and error, with
// `setup` besides, and how it ended.
struct Outcome {
  std::string output;
  Ending ending;
};
// Takes setup by value because it replaces the output and error. This process's write end must be
// closed before readAll, which would otherwise never see the end. Reading comes before waiting,
// since a child that fills the pipe blocks until someone reads.
Outcome run(const std::vector<std::string>& argv, ChildSetup setup = {}) {
  Pipe out;
  setup.output = out.writeFd;
  setup.error = out.writeFd;
  const pid_t pid = startProcess(argv, setup);
  out.closeWrite();
  Outcome outcome;
  outcome.output = readAll(out.readFd);
  outcome.ending = waitFor(pid);
  return outcome;
}

// Resolves symbolic links as "pwd -P" does, so that the two paths compare equal; a path that can't
// be resolved is returned as it is.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

TEST(ProcessTest, ChildGetsItsStreamsDirectoryAndEnvironment) {
  TempDir dir;
  // Gives the variable a value here first, so that its absence in the child shows a removal.
  const ScopedEnv gone("VOLRA_TEST_GONE", "still here");
  ChildSetup setup;
  setup.input = scratchFile("fed\n");
  setup.dir = dir.path();
  setup.environment = {{"VOLRA_TEST_SET", "set"}, {"VOLRA_TEST_GONE", std::nullopt}};
  const Outcome outcome = run(
      {"sh", "-c", "pwd -P; echo \"$VOLRA_TEST_SET ${VOLRA_TEST_GONE-unset}\"; cat; echo error >&2; exit 3"}, setup);
  ::close(setup.input);
  // The form ${NAME-unset} gives "unset" only for a variable that doesn't exist, not for an empty
  // one. "error" comes last because both streams share one pipe and keep the order of the
  // commands.
  EXPECT_EQ(outcome.output, realPath(dir.path()) + "\nset unset\nfed\nerror\n");
  EXPECT_EQ(outcome.ending, (Ending{false, 3}));
}

TEST(ProcessTest, BeforeExecRunsInTheChildJustBeforeTheProgram) {
  ChildSetup setup;
  // Uses a plain write because text left in a stdio buffer would be lost at the exec.
  setup.beforeExec = [] { (void)!::write(1, "before\n", 7); };
  EXPECT_EQ(run({"echo", "after"}, setup).output, "before\nafter\n");
}

// A descriptor this process holds open without close-on-exec never reaches
// the program: a read end held there would keep a pipe from closing.
TEST(ProcessTest, ChildHoldsNoOtherDescriptor) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The final "checked" proves that the loop ran, so silence about the two descriptors means that
  // they are closed.
  const std::string check = "for fd in " + std::to_string(fds[0]) + " " + std::to_string(fds[1]) +
                            "; do [ -e /proc/self/fd/$fd ] && echo open $fd; done; echo checked";
  EXPECT_EQ(run({"sh", "-c", check}).output, "checked\n");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(ProcessTest, ChildStartsWithAStreamClosedWhenAsked) {
  ChildSetup setup;
  setup.input = kClosedStream;
  EXPECT_EQ(run({"sh", "-c", "[ -e /proc/self/fd/0 ] && echo open || echo closed"}, setup).output, "closed\n");
}

struct FailureCase {
  const char* name;
  std::vector<std::string> argv;
  std::string dir;
  int code;
  std::string message;  // the start of what the child says
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ProcessFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Only the start of the message is compared, because the system's error text follows it.
TEST_P(ProcessFailureTest, ChildSaysWhyAndExitsWithItsCode) {
  ChildSetup setup;
  setup.dir = GetParam().dir;
  const Outcome outcome = run(GetParam().argv, setup);
  EXPECT_EQ(outcome.ending, (Ending{false, GetParam().code}));
  EXPECT_EQ(outcome.output.substr(0, GetParam().message.size()), GetParam().message) << outcome.output;
}

// The two missing programs cover a path with "/" and a lookup in PATH. The directory case names a
// program that exists, so only the chdir can fail.
INSTANTIATE_TEST_SUITE_P(
    Process, ProcessFailureTest,
    ::testing::Values(
        FailureCase{"NoProgram", {"/nonexistent/program"}, "", kNoProgram, "cannot run /nonexistent/program: "},
        FailureCase{"NoProgramInPath", {"volra-no-such-program"}, "", kNoProgram, "cannot run volra-no-such-program: "},
        FailureCase{"NoDirectory", {"true"}, "/nonexistent/dir", kNoDirectory, "cannot enter /nonexistent/dir: "}),
    [](const ::testing::TestParamInfo<FailureCase>& testCase) { return std::string(testCase.param.name); });

TEST(ProcessTest, EndingTellsASignalFromAnExit) {
  const pid_t sleeper = startProcess({"sleep", "60"});
  // The sleeper has a minute to run, so endedYet finds it alive and leaves it to be waited for.
  EXPECT_EQ(endedYet(sleeper), std::nullopt);
  ASSERT_EQ(::kill(sleeper, SIGTERM), 0);
  EXPECT_EQ(waitFor(sleeper), (Ending{true, SIGTERM}));
  EXPECT_THROW(waitFor(sleeper), std::runtime_error) << "waited for twice";

  const pid_t child = startChild([] { return 7; });
  // endedYet also collects the child, so the loop stops at the first answer and doesn't ask again.
  std::optional<Ending> ended;
  while (!(ended = endedYet(child))) ::usleep(1000);
  EXPECT_EQ(*ended, (Ending{false, 7}));
  EXPECT_EQ(waitFor(startChild([]() -> int { throw 1; })), (Ending{false, kNoProgram}));
}

TEST(ProcessTest, WaitForGivesTheResourcesUsed) {
  rusage usage{};
  // The loop of 20000 rounds is there to use a measurable amount of processor time.
  EXPECT_EQ(waitFor(startProcess({"sh", "-c", "i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done"}), &usage),
            (Ending{false, 0}));
  EXPECT_GT(usage.ru_maxrss, 0);
  EXPECT_GT(usage.ru_utime.tv_sec * 1000000 + usage.ru_utime.tv_usec + usage.ru_stime.tv_sec * 1000000 +
                usage.ru_stime.tv_usec,
            0);
}

TEST(ProcessTest, EndlessInputIsLineEndsUntilTheReaderGoes) {
  const EndlessInput input = endlessInput();
  std::string read;
  // Reads 1 MiB, which is 256 of the writer's 4096-byte blocks and more than a pipe holds by
  // default, so the writer has to keep going after the pipe was full.
  while (read.size() < (1u << 20)) {
    char buffer[65536];
    const ssize_t n = ::read(input.readFd, buffer, sizeof buffer);
    ASSERT_GT(n, 0) << "the input ended";
    read.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(read, std::string(read.size(), '\n'));
  ::close(input.readFd);
  // Closing the last read end makes the writer's next write raise SIGPIPE.
  EXPECT_EQ(waitFor(input.writer), (Ending{true, SIGPIPE}));
}

// The program on a pseudo-terminal has it as its controlling terminal and on
// all three streams.
TEST(ProcessTest, TerminalIsTheChildsOwn) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string name = ::ttyname(slave);
  ChildSetup setup;
  setup.terminal = slave;
  const pid_t pid =
      startProcess({"sh", "-c", "test -t 0 && test -t 1 && test -t 2 && tty && exec >/dev/tty && echo end"}, setup);
  ::close(slave);
  // The terminal is drained while the child runs, and once more after its end for whatever came
  // after the last read.
  std::string shown;
  std::optional<Ending> ended;
  while (!(ended = endedYet(pid))) shown += readUntilQuiet(master, 10);
  shown += readUntilQuiet(master, 10);
  ::close(master);
  EXPECT_EQ(*ended, (Ending{false, 0})) << shown;
  // The terminal turns each "\n" into "\r\n". "end" appears only if /dev/tty could be opened,
  // which needs a controlling terminal.
  EXPECT_EQ(shown, name + "\r\nend\r\n");
}

TEST(ProcessTest, ScratchFileHoldsItsBytesFromTheStart) {
  // The length 7 keeps the zero byte and what follows it; a plain literal would stop after "one".
  const int fd = scratchFile(std::string("one\0two", 7));
  EXPECT_EQ(readAll(fd), std::string("one\0two", 7));
  EXPECT_EQ(readAll(fd), "");
  ::close(fd);
}

TEST(ProcessTest, ReadUntilQuietTakesWhatHasComeAndWaitsNoLonger) {
  Pipe pipe;
  ASSERT_EQ(::write(pipe.writeFd, "abc", 3), 3);
  EXPECT_EQ(readUntilQuiet(pipe.readFd, 20), "abc");
  // With the writer still open, this returns because the 20 ms pass. After closeWrite the same
  // empty result comes from the hangup.
  EXPECT_EQ(readUntilQuiet(pipe.readFd, 20), "");
  pipe.closeWrite();
  EXPECT_EQ(readUntilQuiet(pipe.readFd, 20), "");
}

// Each of the four modes and each control character counts.
TEST(ProcessTest, SameSettingsComparesModesAndControlCharacters) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios settings{};
  ASSERT_EQ(::tcgetattr(slave, &settings), 0);
  ::close(master);
  ::close(slave);
  EXPECT_TRUE(sameSettings(settings, settings));
  struct Change {
    const char* name;
    void (*change)(termios&);
  };
  // Each entry flips a single bit. The last control character is there to catch a comparison that
  // stops short of the whole array.
  const Change changes[] = {
      {"input", [](termios& t) { t.c_iflag ^= ICRNL; }},
      {"output", [](termios& t) { t.c_oflag ^= OPOST; }},
      {"control", [](termios& t) { t.c_cflag ^= CSTOPB; }},
      {"local", [](termios& t) { t.c_lflag ^= ECHO; }},
      {"first control character", [](termios& t) { t.c_cc[0] ^= 1; }},
      {"last control character", [](termios& t) { t.c_cc[NCCS - 1] ^= 1; }},
  };
  for (const Change& c : changes) {
    termios changed = settings;
    c.change(changed);
    // Both orders are compared, so the result can't depend on which argument was changed.
    EXPECT_FALSE(sameSettings(settings, changed)) << c.name;
    EXPECT_FALSE(sameSettings(changed, settings)) << c.name;
  }
}

}  // namespace
}  // namespace volra::testing

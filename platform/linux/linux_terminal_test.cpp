#include "platform/linux/linux_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "console/console.h"
#include "platform/linux/stop_signals.h"
#include "tests/support/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sjis.h"
#include "text/run_stop.h"

namespace volra {
namespace {

using ::volra::testing::sameSettings;
using ::volra::testing::ScopedEnv;
using ::volra::testing::sjis;
using ::volra::testing::startChild;

constexpr char kDefaultLook[] = "\x1b[0m\x1b[?25h";
// What the console sends a terminal first: colour 7, whatever was left.
constexpr char kStartLook[] = "\x1b[0m";

// A pipe; `end` closes the write side, so that the reader meets the end.
struct Pipe {
  int readFd = -1;
  int writeFd = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    readFd = fds[0];
    writeFd = fds[1];
  }
  ~Pipe() {
    closeWrite();
    ::close(readFd);
  }
  void closeWrite() {
    if (writeFd >= 0) ::close(writeFd);
    writeFd = -1;
  }
  // A pipe that holds `bytes` and then ends.
  static void fill(Pipe& p, const std::string& bytes) {
    if (::write(p.writeFd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    p.closeWrite();
  }
};

// Everything readable from fd until nothing more comes for quietMs.
std::string drain(int fd, int quietMs = 100) {
  std::string out;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN)) return out;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string readToEnd(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

// The console as the host platform makes it: over the Linux terminal of the
// descriptors given, which it puts back when it goes.
std::unique_ptr<HostTerminal> terminalOf(int inputFd, int outputFd) {
  return std::make_unique<linux_host::LinuxTerminal>(inputFd, outputFd);
}

// ---- Redirected streams ---------------------------------------------------

// A read takes what has come, up to its size; with nothing there it waits
// its time and finds nothing, and after the writer has gone it sees the end.
// A write goes out whole.
TEST(RedirectedStreams, ReadAndWriteThePipesBytes) {
  Pipe in;
  Pipe out;
  linux_host::LinuxTerminal terminal(in.readFd, out.writeFd);
  EXPECT_FALSE(terminal.inputIsTerminal());
  EXPECT_FALSE(terminal.outputIsTerminal());
  char buffer[8];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(terminal.read(buffer, sizeof buffer, 50), HostTerminal::kNothing);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  ASSERT_EQ(::write(in.writeFd, "YNRESTOFIT", 10), 10);
  ASSERT_EQ(terminal.read(buffer, sizeof buffer, HostTerminal::kForever), 8);
  EXPECT_EQ(std::string(buffer, 8), "YNRESTOF");
  ASSERT_EQ(terminal.read(buffer, sizeof buffer, 0), 2);
  EXPECT_EQ(std::string(buffer, 2), "IT");
  in.closeWrite();
  EXPECT_EQ(terminal.read(buffer, sizeof buffer, HostTerminal::kForever), HostTerminal::kEnd);
  std::string got;
  std::thread reader([&] { got = readToEnd(out.readFd); });
  terminal.write(std::string(100000, 'x') + "\r\n");  // more than the pipe holds at once
  out.closeWrite();
  reader.join();
  EXPECT_EQ(got, std::string(100000, 'x') + "\r\n");
}

// Keys are read ahead in blocks; a file's bytes after the last key taken
// are left for whatever reads the same input next.
TEST(RedirectedInput, AFilesRestIsLeftForTheNextReader) {
  char path[] = "/tmp/volra-keys-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::unlink(path);
  ASSERT_EQ(::write(fd, "YnRESTOFIT", 10), 10);
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  Pipe out;
  {
    Console console(terminalOf(fd, out.writeFd));
    EXPECT_EQ(console.pollKey().bytes(), "Y");
    EXPECT_EQ(console.readKey().bytes(), "n");
  }
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 2);
  EXPECT_EQ(readToEnd(fd), "RESTOFIT");
  ::close(fd);
}

// ---- A real terminal ------------------------------------------------------

termios settingsOf(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) std::abort();
  return t;
}

// A pseudo-terminal in a UTF-8 locale.  Output processing is off, so that
// the master reads exactly what the console wrote.  A key that never arrives
// (a typed Ctrl-C taken as a signal, say) ends the test program by an alarm
// instead of leaving it waiting.
class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ::alarm(20);
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios t = settingsOf(slave_);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &t), 0);
  }
  void TearDown() override {
    ::close(master_);
    ::close(slave_);
    ::alarm(0);
  }
  void type(const std::string& bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string screenBytes() const { return drain(master_); }

  ScopedEnv locale_{"LC_ALL", "C.UTF-8"};
  int master_ = -1;
  int slave_ = -1;
};

TEST_F(PseudoTerminal, KeysAreReadRawAndTheSettingsComeBack) {
  const termios before = settingsOf(slave_);
  {
    Console console(terminalOf(slave_, slave_));
    EXPECT_TRUE(console.interactive());
    const termios raw = settingsOf(slave_);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag, before.c_oflag);
    type("\r\x03\x1a\x1c\x13");
    for (const char* key : {"\r", "\x03", "\x1a", "\x1c", "\x13"}) EXPECT_EQ(console.readKey().bytes(), key);
  }
  EXPECT_TRUE(sameSettings(settingsOf(slave_), before));
}

TEST_F(PseudoTerminal, TypedKeysAreDecoded) {
  Console console(terminalOf(slave_, slave_));
  type("\x1b[A\x1bOD\xe3\x81\x82\xef\xbd\xb1\x1b[15~Y");  // Up, Left (SS3), あ, ｱ, F5, Y
  for (const char* key : {"\x1e", "\x1d", "\x82\xa0", "\xb1", "Y"}) EXPECT_EQ(console.readKey().bytes(), key);
  type("\x1b");
  EXPECT_EQ(console.readKey().bytes(), "\x1b");
}

TEST_F(PseudoTerminal, PollKeyReturnsAtOnceWithoutAKey) {
  Console console(terminalOf(slave_, slave_));
  EXPECT_EQ(console.pollKey().bytes(), "");
  type("N");
  pollfd arrived{slave_, POLLIN, 0};
  ASSERT_EQ(::poll(&arrived, 1, 1000), 1);
  EXPECT_EQ(console.pollKey().bytes(), "N");
  EXPECT_EQ(console.pollKey().bytes(), "");
}

TEST_F(PseudoTerminal, OutputIsUtf8DrivenByTheWindowModel) {
  {
    Console console(terminalOf(slave_, slave_));
    console.clearScreen();
    console.setColour(Colour::yellow);
    console.writeLine(sjis("認識名 : FOO.LZH"));
    console.writeText("Rename ?( Y/N/ESC ) :Y\x1d");
    console.flush();
    EXPECT_EQ(screenBytes(),
              std::string(kStartLook) + "\x1b[H\x1b[2J\x1b[33m認識名 : FOO.LZH\r\nRename ?( Y/N/ESC ) :Y\x1b[D");
    console.writeText("N");
    console.setColour(Colour::white);
    console.beep();
    console.writeText("\r" + sjis("→") + "X");
  }
  // The arrow, of uncertain width, is given its two columns explicitly; the
  // end of the run moves to a fresh line and resets the colour.
  EXPECT_EQ(screenBytes(), std::string("N\x1b[39m\x07\r\n\x1b[2X→\x1b[3GX\r\n") + kDefaultLook);
}

// The window is every row but the last, which a scrolling region of the
// rows above keeps out of reach; the cursor is moved into it first.
TEST_F(PseudoTerminal, WindowIsNoTallerThanTheTerminal) {
  winsize size{};
  size.ws_row = 10;
  size.ws_col = 100;
  ASSERT_EQ(::ioctl(slave_, TIOCSWINSZ, &size), 0);
  {
    Console console(terminalOf(slave_, slave_));
    console.writeText(std::string(12, '\r') + "\x0b");
    console.flush();
    EXPECT_EQ(screenBytes(), [] {
      std::string s = std::string(kStartLook) +
                      "\x1b"
                      "D\x1b[A\x1b"
                      "7\x1b[1;9r\x1b"
                      "8";
      for (int i = 0; i < 12; ++i) s += "\r\n";
      return s + "\x1b[8A\r";
    }());
  }
  EXPECT_EQ(screenBytes(), std::string("\x1b"
                                       "7\x1b[r\x1b"
                                       "8") +
                               kDefaultLook);
}

TEST_F(PseudoTerminal, KeysFromTheTerminalWithOutputRedirected) {
  const termios before = settingsOf(slave_);
  Pipe out;
  {
    Console console(terminalOf(slave_, out.writeFd));
    EXPECT_FALSE(console.interactive());
    EXPECT_EQ(settingsOf(slave_).c_lflag & (ECHO | ICANON | ISIG), 0u);
    console.setColour(Colour::yellow);
    console.writeText("Quit ?( Y/N ) :Y\x1d");
    type("\x1b[B");
    EXPECT_EQ(console.readKey().bytes(), "\x1f");
  }
  out.closeWrite();
  EXPECT_EQ(readToEnd(out.readFd), "Quit ?( Y/N ) :Y\x1d");
  EXPECT_EQ(screenBytes(), "");  // nothing was shown on the terminal
  EXPECT_TRUE(sameSettings(settingsOf(slave_), before));
}

TEST_F(PseudoTerminal, OutputToAFileIsPushedOutAtEveryPollOfTheTerminal) {
  Pipe out;
  Console console(terminalOf(slave_, out.writeFd));
  console.writeLine("92/10/05 12:34:56 RECV FOO.LZH");
  EXPECT_EQ(console.pollKey().bytes(), "");
  EXPECT_EQ(drain(out.readFd, 0), "92/10/05 12:34:56 RECV FOO.LZH\r\n");
}

TEST_F(PseudoTerminal, AnEndInColumnOneStartsNoFreshLine) {
  {
    Console console(terminalOf(slave_, slave_));
    console.writeLine("A");
  }
  EXPECT_EQ(screenBytes(), std::string(kStartLook) + "A\r\n" + kDefaultLook);
}

TEST_F(PseudoTerminal, OutputToTheTerminalWithInputRedirected) {
  const termios before = settingsOf(slave_);
  Pipe in;
  Pipe::fill(in, "Y");
  {
    Console console(terminalOf(in.readFd, slave_));
    EXPECT_FALSE(console.interactive());
    EXPECT_TRUE(sameSettings(settingsOf(slave_), before));  // no raw mode: no keys come from it
    console.setColour(Colour::yellow);
    console.writeText(":Y\x1d");
    EXPECT_EQ(console.readKey().bytes(), "Y");
    EXPECT_THROW((void)console.pollKey(), RunEnd);
  }
  EXPECT_EQ(screenBytes(), std::string(kStartLook) + "\x1b[33m:Y\x1b[D\r\n" + kDefaultLook);
}

TEST_F(PseudoTerminal, OutputIsShownAtEveryLineEndWithoutAFlush) {
  Console console(terminalOf(slave_, slave_));
  console.writeLine("Tablefile : MIXTURE");
  EXPECT_EQ(screenBytes(), std::string(kStartLook) + "Tablefile : MIXTURE\r\n");
  console.writeText("92/10/05\r12:34");
  EXPECT_EQ(screenBytes(), "92/10/05\r\n12:34");
  console.writeText("56");
  EXPECT_EQ(screenBytes(), "");  // within a line it waits for the line's end or a key
  console.flush();
  EXPECT_EQ(screenBytes(), "56");
}

// ---- Signals ---------------------------------------------------------------

struct SignalCase {
  const char* name;
  int signal;
  bool sentFromOutside;  // else the program faults by itself
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalWhileWaitingForAKey : public PseudoTerminal, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalWhileWaitingForAKey, RestoresTheTerminalAndEndsByTheSignal) {
  const SignalCase& c = GetParam();
  const termios before = settingsOf(slave_);
  Pipe ready;
  const pid_t child = startChild([&] {  // as main does it
    ::signal(c.signal, SIG_DFL);
    const linux_host::StopSignals stopSignals;
    {
      Console console(terminalOf(slave_, slave_));
      console.writeText(":Y\x1d");
      console.flush();
      if (::write(ready.writeFd, "r", 1) != 1) return 2;
      if (!c.sentFromOutside) {  // a store to a read-only page: a fault no sanitizer catches first
        void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
      }
      try {
        (void)console.readKey();
      } catch (const RunStopped&) {
      }
    }
    if (const int sig = linux_host::pendingStop(); sig != 0) linux_host::endBySignal(sig);
    return 3;
  });
  ready.closeWrite();
  char r = 0;
  ASSERT_EQ(::read(ready.readFd, &r, 1), 1);
  if (c.sentFromOutside) ::kill(child, c.signal);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (c.sentFromOutside) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
  } else {
    // Killed by the fault, or stopped by a sanitizer's report.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_TRUE(sameSettings(settingsOf(slave_), before));
  EXPECT_EQ(screenBytes(), std::string(kStartLook) + ":Y\x1b[D\r\n" + kDefaultLook);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWaitingForAKey,
                         ::testing::Values(SignalCase{"Term", SIGTERM, true}, SignalCase{"Hangup", SIGHUP, true},
                                           SignalCase{"Interrupt", SIGINT, true}, SignalCase{"Quit", SIGQUIT, true},
                                           SignalCase{"Pipe", SIGPIPE, true}, SignalCase{"Abort", SIGABRT, true},
                                           SignalCase{"SegmentationFault", SIGSEGV, false}),
                         [](const ::testing::TestParamInfo<SignalCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

// A child waits at a prompt on the pseudo-terminal, in a process group of its
// own (so that a stop signal stops it), as main runs it.
class ChildAtAPrompt : public PseudoTerminal {
 protected:
  void start() {
    Pipe ready;
    child_ = startChild([&] {
      ::setpgid(0, 0);
      const linux_host::StopSignals stopSignals;
      int code = 0;
      {
        Console console(terminalOf(slave_, slave_));
        console.setColour(Colour::yellow);
        console.writeText(":Y\x1d");
        console.flush();
        if (::write(ready.writeFd, "r", 1) != 1) return 2;
        try {
          code = console.readKey() == SjisText("N") ? 0 : 4;
        } catch (const RunStopped&) {
          code = 5;
        }
      }
      return code;
    });
    ready.closeWrite();
    char r = 0;
    ASSERT_EQ(::read(ready.readFd, &r, 1), 1);
    EXPECT_EQ(screenBytes(), std::string(kStartLook) + "\x1b[33m:Y\x1b[D");
  }
  int exitCode() {
    int status = 0;
    if (::waitpid(child_, &status, 0) != child_ || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  pid_t child_ = -1;
};

TEST_F(ChildAtAPrompt, StopPutsTheTerminalBackAndContinueShowsThePromptAgain) {
  const termios before = settingsOf(slave_);
  start();
  ASSERT_EQ(::kill(child_, SIGTSTP), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child_, &status, WUNTRACED), child_);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(sameSettings(settingsOf(slave_), before));
  EXPECT_EQ(screenBytes(), std::string("\r\n") + kDefaultLook);
  ASSERT_EQ(::kill(child_, SIGCONT), 0);
  // The row again on a fresh line, in yellow, with the cursor on the "Y".
  EXPECT_EQ(screenBytes(), "\r\n\x1b[33m:Y\x1b[2G");
  const termios raw = settingsOf(slave_);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u);
  type("N");
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(ChildAtAPrompt, ResizeWhileWaitingIsFollowedAtOnce) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 100;
  ASSERT_EQ(::ioctl(slave_, TIOCSWINSZ, &size), 0);
  const termios before = settingsOf(slave_);
  Pipe ready;
  child_ = startChild([&] {
    const linux_host::StopSignals stopSignals;
    int code = 0;
    {
      Console console(terminalOf(slave_, slave_));
      console.writeText(std::string(70, 'A'));
      console.flush();
      if (::write(ready.writeFd, "r", 1) != 1) return 2;
      code = console.readKey() == SjisText("N") ? 0 : 4;
    }
    return code;
  });
  ready.closeWrite();
  char r = 0;
  ASSERT_EQ(::read(ready.readFd, &r, 1), 1);
  EXPECT_EQ(screenBytes(), std::string(kStartLook) +
                               "\x1b"
                               "D\x1b[A\x1b"
                               "7\x1b[1;24r\x1b"
                               "8" +
                               std::string(70, 'A'));
  size.ws_row = 20;
  size.ws_col = 60;
  ASSERT_EQ(::ioctl(slave_, TIOCSWINSZ, &size), 0);
  ASSERT_EQ(::kill(child_, SIGWINCH), 0);
  // A new region for 20 rows, and the row, too long now for one line, shown
  // again on lines of 59 columns.
  EXPECT_EQ(screenBytes(),
            "\x1b"
            "7\x1b[r\x1b"
            "8\x1b"
            "D\x1b[A\x1b"
            "7\x1b[1;19r\x1b"
            "8\r\n\x1b[39m" +
                std::string(59, 'A') + "\r\n" + std::string(11, 'A'));
  type("N");
  EXPECT_EQ(exitCode(), 0);
  EXPECT_TRUE(sameSettings(settingsOf(slave_), before));
}

}  // namespace
}  // namespace volra

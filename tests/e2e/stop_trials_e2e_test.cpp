// The last row of the terminal after a stop and a continue in the middle of
// output: volra on an 80x25 pseudo-terminal of its own, stopped (SIGTSTP)
// and continued (SIGCONT, as fg sends it) at a different moment in each of
// 20 trials, with a shell's lines written meanwhile as a shell writes them
// at the bottom.  Everything volra writes is played on a small model of the
// terminal, which counts the characters volra puts on row 25.  Label
// "trials": it takes some seconds.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_volra.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// The cursor, the scrolling region and autowrap of a VT terminal: enough
// for the sequences volra and a shell write.  Counts the characters shown
// on the last row while `counting`.
class TerminalPlay {
 public:
  bool counting = true;
  int onLastRow = 0;

  void play(const std::string& bytes) {
    for (char ch : bytes) step(static_cast<unsigned char>(ch));
  }

 private:
  void step(unsigned char b) {
    if (state_ == State::escape) return escape(b);
    if (state_ == State::csi) return csi(b);
    if (b == 0x1b) {
      state_ = State::escape;
    } else if (b == '\r') {
      column_ = 1;
      pendingWrap_ = false;
    } else if (b == '\n') {
      lineFeed();
    } else if (b == '\b') {
      if (column_ > 1) --column_;
      pendingWrap_ = false;
    } else if (b >= 0x20 && (b < 0x80 || b >= 0xC0)) {  // a character's first byte
      if (pendingWrap_) {
        column_ = 1;
        lineFeed();
      }
      if (counting && row_ == kRows) ++onLastRow;
      if (column_ < kColumns) {
        ++column_;
      } else {
        pendingWrap_ = true;
      }
    }
  }

  void lineFeed() {
    pendingWrap_ = false;
    if (row_ == bottom_) return;  // the region scrolls
    if (row_ < kRows) ++row_;
  }

  void escape(unsigned char b) {
    state_ = State::text;
    switch (b) {
      case '[':
        state_ = State::csi;
        params_.clear();
        break;
      case 'D':
        lineFeed();
        break;
      case 'E':
        column_ = 1;
        lineFeed();
        break;
      case 'M':
        if (row_ != top_ && row_ > 1) --row_;
        break;
      case '7':
        saved_ = {row_, column_};
        break;
      case '8':
        row_ = saved_.first;
        column_ = saved_.second;
        pendingWrap_ = false;
        break;
      default:
        break;
    }
  }

  int param(std::size_t i, int otherwise) const {
    std::vector<int> values{0};
    for (char c : params_) {
      if (c == ';') {
        values.push_back(0);
      } else if (c >= '0' && c <= '9') {
        values.back() = values.back() * 10 + (c - '0');
      }
    }
    return i < values.size() && values[i] > 0 ? values[i] : otherwise;
  }

  void csi(unsigned char b) {
    if (b < 0x40) {
      params_ += static_cast<char>(b);
      return;
    }
    state_ = State::text;
    pendingWrap_ = false;
    const bool inRegion = row_ >= top_ && row_ <= bottom_;
    switch (b) {
      case 'A':
        row_ = std::max(inRegion ? top_ : 1, row_ - param(0, 1));
        break;
      case 'B':
        row_ = std::min(inRegion ? bottom_ : kRows, row_ + param(0, 1));
        break;
      case 'C':
        column_ = std::min(kColumns, column_ + param(0, 1));
        break;
      case 'D':
        column_ = std::max(1, column_ - param(0, 1));
        break;
      case 'G':
        column_ = std::clamp(param(0, 1), 1, kColumns);
        break;
      case 'H':
      case 'f':
        row_ = std::clamp(param(0, 1), 1, kRows);
        column_ = std::clamp(param(1, 1), 1, kColumns);
        break;
      case 'r':
        top_ = param(0, 1);
        bottom_ = std::min(kRows, param(1, kRows));
        row_ = 1;
        column_ = 1;
        break;
      default:  // colours, erasing, modes: no move
        break;
    }
  }

  enum class State { text, escape, csi };
  State state_ = State::text;
  std::string params_;
  int row_ = 1;
  int column_ = 1;
  bool pendingWrap_ = false;
  int top_ = 1;
  int bottom_ = kRows;
  std::pair<int, int> saved_{1, 1};
};

char stateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// What is readable from fd within 100 ms, at most a block.
std::string readSome(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 100) <= 0) return "";
  char block[4096];
  const ssize_t n = ::read(fd, block, sizeof block);
  return n > 0 ? std::string(block, static_cast<std::size_t>(n)) : "";
}

// What a shell writes while its job is stopped and as fg continues it,
// from a fresh line: its note, a prompt with the fg typed, the job's name.
constexpr char kShellMeanwhile[] = "\r\n[1]+  Stopped                 volra -N\r\n$ fg\r\nvolra -N\r\n";

// One trial: a -N run over `dir`'s table, stopped once `before` bytes have
// been shown and continued, then watched for `after` bytes more.  Returns
// the characters volra put on the last row.
int lastRowAfterAStop(const TempDir& dir, std::size_t before, std::size_t after) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = kColumns;
  size.ws_row = kRows;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  ChildSetup setup;
  setup.terminal = slave;
  setup.dir = dir.path();
  setup.environment = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}};
  // The child that takes the terminal stays as the shell would, and volra
  // runs as its job, in a group of its own in the foreground: a group whose
  // parent is in another group of the session, so that a stop stops it.
  setup.beforeExec = [] {
    const pid_t job = ::fork();
    if (job > 0) {
      int status = 0;
      while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::setpgid(0, 0);
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
  };
  const pid_t shell = startProcess({volraBinary(), "-N"}, setup);
  ::close(slave);
  pid_t pid = -1;
  for (int i = 0; i < 1000 && pid <= 0; ++i) {
    std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    children >> pid;
    if (pid <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  TerminalPlay screen;
  std::string shown;
  const auto readUntil = [&](std::size_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown.size() < bytes && std::chrono::steady_clock::now() < deadline) {
      const std::string more = readSome(master);
      screen.play(more);
      shown += more;
    }
  };
  readUntil(before);
  ::kill(pid, SIGTSTP);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (stateOf(pid) != 'T' && std::chrono::steady_clock::now() < deadline) {
    screen.play(readUntilQuiet(master, 5));
  }
  screen.play(readUntilQuiet(master, 20));  // the terminal as the stop put it back
  screen.counting = false;
  screen.play(kShellMeanwhile);
  screen.counting = true;
  ::kill(pid, SIGCONT);
  const std::size_t continuedAt = shown.size();
  readUntil(continuedAt + after);
  if (pid > 0) ::kill(pid, SIGKILL);
  waitFor(shell);
  ::close(master);
  return screen.onLastRow;
}

TEST(StopTrials, LastRowIsNeverWrittenAfterAStopMidOutput) {
  TempDir dir;
  std::string table;
  for (int i = 0; i < 20000; ++i) {
    table += "92/10/05 12:" + std::to_string(10 + i / 600 % 50) + ":" + std::to_string(10 + i % 50) + " RECV F" +
             std::to_string(i) + ".LZH\r\n";
  }
  dir.write("MIXTURE", table);
  int trialsWritingIt = 0;
  for (int trial = 0; trial < 20; ++trial) {
    const int written = lastRowAfterAStop(dir, 20000 + 7919 * static_cast<std::size_t>(trial), 20000);
    if (written > 0) {
      ++trialsWritingIt;
      ADD_FAILURE() << "trial " << trial << ": " << written << " characters on row 25";
    }
  }
  EXPECT_EQ(trialsWritingIt, 0);
}

}  // namespace
}  // namespace volra::testing

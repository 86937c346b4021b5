// Runs on a large table stopped by SIGKILL or SIGTERM at random moments: no
// file is ever lost or doubled, the error log keeps whole lines only, and
// after SIGTERM the terminal has its settings back.
//
// Each test first runs the table once to the end to learn how long a run
// takes, then starts it again on fresh copies of the files and sends the
// signal after a random share of that time (seeded, so a failure repeats).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_volra.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kTable[] = "LOG.TXT";
constexpr char kErrorLog[] = "VOLRA105.ERR";
constexpr int kRecords = 3000;
constexpr int kIterations = 5;
constexpr int kMaxIterations = 25;

struct Record {
  std::string download;    // as the table's date and time give it
  std::string recognised;  // all different, and none taken
  bool present;            // every seventh download file is missing
};

// A table of kRecords records in the LOG layout, one second apart.
std::vector<Record> makeRecords() {
  std::vector<Record> records;
  for (int i = 0; i < kRecords; ++i) {
    const int day = 1 + i / 3600, minute = i / 60 % 60, second = i % 60;
    char download[16], recognised[16];
    std::snprintf(download, sizeof download, "X2A%02d12%d.%d%02d", day, minute / 10, minute % 10, second);
    std::snprintf(recognised, sizeof recognised, "F%07d.LZH", i);
    records.push_back({download, recognised, i % 7 != 3});
  }
  return records;
}

std::string tableOf(const std::vector<Record>& records) {
  std::string table;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string& d = records[i].download;
    // X2A<day>12<m>.<m><ss>: back to '92/10/<day> 12:<mm>:<ss>'
    table += "92/10/" + d.substr(3, 2) + " 12:" + d.substr(7, 1) + d.substr(9, 1) + ":" + d.substr(10, 2) + " RECV " +
             records[i].recognised + "\r\n";
  }
  return table;
}

// Each file holds a text of its own, so that a file is known under any name.
std::string contentsOf(const Record& r) { return "contents of " + r.download + "\n"; }

void setUpFiles(const TempDir& dir, const std::vector<Record>& records) {
  for (const std::string& name : dir.list()) std::remove((dir / name).c_str());
  dir.write(kTable, tableOf(records));
  for (const Record& r : records) {
    if (r.present) dir.write(r.download, contentsOf(r));
  }
}

// Every present file exists exactly once, under its download name or its
// recognised name, with its own contents; nothing else has appeared; and
// the error log is whole "JOB1/No file" lines for the missing files, in
// table order.  Returns how many files were renamed.
int expectNothingLost(const TempDir& dir, const std::vector<Record>& records) {
  int renamed = 0;
  std::size_t expectedEntries = 2;  // the table and the error log
  std::string expectedLog;
  for (const Record& r : records) {
    if (!r.present) {
      expectedLog += "JOB1/No file : " + r.download + "\r\n";
      continue;
    }
    ++expectedEntries;
    const bool before = dir.exists(r.download), after = dir.exists(r.recognised);
    EXPECT_NE(before, after) << r.download << " / " << r.recognised;
    if (before == after) continue;
    EXPECT_EQ(dir.read(before ? r.download : r.recognised), contentsOf(r));
    renamed += after ? 1 : 0;
  }
  const std::vector<std::string> entries = dir.list();
  const bool logExists = dir.exists(kErrorLog);
  EXPECT_EQ(entries.size(), expectedEntries - (logExists ? 0 : 1));
  const std::string log = dir.read(kErrorLog);
  EXPECT_EQ(log, expectedLog.substr(0, log.size()));
  EXPECT_TRUE(log.empty() || log.ends_with("\r\n"));
  return renamed;
}

// One run with redirected streams; `sig` is sent after `delay` unless it is
// 0.  Returns how the run ended.
Ending runWithPipes(const TempDir& dir, int sig, std::chrono::microseconds delay) {
  const EndlessInput input = endlessInput();
  const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = startVolra(dir.path(), {"-N", "-M", kTable}, input.readFd, output);
  if (sig != 0) {
    std::this_thread::sleep_for(delay);
    ::kill(pid, sig);
  }
  const Ending ending = waitFor(pid);
  waitFor(input.writer);
  return ending;
}

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    records_ = makeRecords();
    setUpFiles(dir_, records_);
  }

  // Runs the whole table once and returns how long it took.
  std::chrono::microseconds fullRun(const std::function<Ending()>& run) {
    const auto start = Clock::now();
    const Ending ending = run();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    EXPECT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, 0);
    int present = 0;
    for (const Record& r : records_) present += r.present ? 1 : 0;
    EXPECT_EQ(expectNothingLost(dir_, records_), present);
    return took;
  }

  TempDir dir_;
  std::vector<Record> records_;
  std::mt19937 random_{20240607};
};

// Kills a piped run with `sig` at random moments, kIterations times, and on
// until one run is caught part-way (some files renamed, some not) or
// kMaxIterations were made: on a loaded machine the start and the table read
// can take most of a run.  Returns how many runs were caught part-way.
int killPipedRuns(const TempDir& dir, const std::vector<Record>& records, int sig, std::chrono::microseconds full,
                  std::mt19937& random) {
  int partWay = 0;
  for (int i = 0; i < kIterations || (partWay == 0 && i < kMaxIterations); ++i) {
    setUpFiles(dir, records);
    const auto delay = std::chrono::microseconds(random() % static_cast<unsigned>(full.count()));
    const Ending ending = runWithPipes(dir, sig, delay);
    SCOPED_TRACE("iteration " + std::to_string(i) + ", signal after " + std::to_string(delay.count()) + " us");
    const int renamed = expectNothingLost(dir, records);
    if (ending.signalled) {
      EXPECT_EQ(ending.code, sig);
    } else {
      EXPECT_EQ(ending.code, 0);  // it finished first
    }
    if (renamed > 0 && ending.signalled) ++partWay;
  }
  return partWay;
}

TEST_F(KillTest, SigkillLosesNoFileAndLeavesWholeLogLines) {
  const auto full = fullRun([&] { return runWithPipes(dir_, 0, {}); });
  EXPECT_GE(killPipedRuns(dir_, records_, SIGKILL, full, random_), 1) << "no run was killed part-way";
}

TEST_F(KillTest, SigtermLosesNoFileAndLeavesWholeLogLines) {
  const auto full = fullRun([&] { return runWithPipes(dir_, 0, {}); });
  EXPECT_GE(killPipedRuns(dir_, records_, SIGTERM, full, random_), 1) << "no run was killed part-way";
}

// ---- On a terminal -------------------------------------------------------

struct TerminalRun {
  Ending ending;
  termios during{};  // the settings just before the signal
};

// Runs volra -N on a new pseudo-terminal (its keyboard and its screen),
// reading everything it shows; sends `sig` after `delay` unless it is 0.
// `slave` stays open here, so the terminal's settings can be read at any time.
TerminalRun runOnTerminal(const TempDir& dir, int master, int slave, int sig, std::chrono::microseconds delay) {
  ChildSetup setup;
  setup.terminal = slave;
  setup.dir = dir.path();
  const pid_t pid = startProcess({volraBinary(), "-N", "-M", kTable}, setup);
  TerminalRun run;
  const auto signalAt = Clock::now() + delay;
  bool sent = sig == 0;
  char buffer[65536];
  for (;;) {
    if (const std::optional<Ending> ended = endedYet(pid)) {
      run.ending = *ended;
      break;
    }
    if (!sent && Clock::now() >= signalAt) {
      ::tcgetattr(slave, &run.during);
      ::kill(pid, sig);
      sent = true;
    }
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 1) > 0) (void)::read(master, buffer, sizeof buffer);  // the screen, drained
  }
  while (::read(master, buffer, sizeof buffer) > 0) {
  }
  return run;
}

TEST_F(KillTest, SigtermOnATerminalRestoresItsSettings) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);

  const auto full = fullRun([&] { return runOnTerminal(dir_, master, slave, 0, {}).ending; });
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_TRUE(sameSettings(after, before)) << "a normal end left the terminal changed";

  int changedWhenSignalled = 0;
  for (int i = 0; i < kIterations || (changedWhenSignalled == 0 && i < kMaxIterations); ++i) {
    setUpFiles(dir_, records_);
    const auto delay = std::chrono::microseconds(random_() % static_cast<unsigned>(full.count()));
    SCOPED_TRACE("iteration " + std::to_string(i) + ", SIGTERM after " + std::to_string(delay.count()) + " us");
    const TerminalRun run = runOnTerminal(dir_, master, slave, SIGTERM, delay);
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_TRUE(sameSettings(after, before)) << "the terminal's settings were not restored";
    if (run.ending.signalled) {
      EXPECT_EQ(run.ending.code, SIGTERM);
      if (!sameSettings(run.during, before)) ++changedWhenSignalled;
    }
    expectNothingLost(dir_, records_);
  }
  // The test means something only if volra had the terminal in its own mode
  // when the signal came.
  EXPECT_GE(changedWhenSignalled, 1);
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace volra::testing

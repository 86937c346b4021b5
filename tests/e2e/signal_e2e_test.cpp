// The signals that stop a run from outside (SIGTERM, SIGHUP, SIGINT, SIGQUIT,
// SIGPIPE) end it at the next safe point, between two records or while a key
// is waited for, and never inside a record's job: the transcript then holds
// exactly what the records done so far showed, the error log their lines,
// and the process ends by the signal itself.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/process.h"
#include "tests/support/run_volra.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kTable[] = "LOG.TXT";
constexpr char kErrorLog[] = "VOLRA105.ERR";

struct Record {
  std::string line;        // as the table holds it and the screen shows it
  std::string download;    // as its date and time give it
  std::string recognised;  // all different, and none taken
  bool present;            // every seventh download file is missing
};

// `count` records in the LOG layout, one second apart.
std::vector<Record> makeRecords(int count) {
  std::vector<Record> records;
  for (int i = 0; i < count; ++i) {
    const int day = 1 + i / 3600, minute = i / 60 % 60, second = i % 60;
    char line[80], download[32], recognised[32];
    std::snprintf(recognised, sizeof recognised, "F%07d.LZH", i);
    std::snprintf(line, sizeof line, "92/10/%02d 12:%02d:%02d RECV %s", day, minute, second, recognised);
    std::snprintf(download, sizeof download, "X2A%02d12%d.%d%02d", day, minute / 10, minute % 10, second);
    records.push_back({line, download, recognised, i % 7 != 3});
  }
  return records;
}

void setUpFiles(const TempDir& dir, const std::vector<Record>& records) {
  std::string table;
  for (const Record& r : records) {
    table += r.line + "\r\n";
    if (r.present) dir.write(r.download, "contents of " + r.download);
  }
  dir.write(kTable, table);
}

// What volra -N shows for the first `done` records.
std::string nonStopScreen(const std::vector<Record>& records, std::size_t done) {
  std::string screen = bannerScreen() + screenLines({std::string("Tablefile : ") + kTable});
  for (std::size_t i = 0; i < done; ++i) {
    screen += records[i].line + "\r\n";
    if (records[i].present)
      screen += sjis("conv. : " + records[i].download + " → " + records[i].recognised) + "\r\n\x07";
  }
  return screen;
}

// The "JOB1/No file" lines of the missing files among the first `done` records.
std::string logOf(const std::vector<Record>& records, std::size_t done) {
  std::string log;
  for (std::size_t i = 0; i < done; ++i) {
    if (!records[i].present) log += "JOB1/No file : " + records[i].download + "\r\n";
  }
  return log;
}

// Every present file of the first `done` records has its recognised name,
// and every later one its download name, with its own contents.
void expectRenamedUpTo(const TempDir& dir, const std::vector<Record>& records, std::size_t done) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!records[i].present) continue;
    const std::string& now = i < done ? records[i].recognised : records[i].download;
    const std::string& before = i < done ? records[i].download : records[i].recognised;
    EXPECT_EQ(dir.read(now), "contents of " + records[i].download) << "record " << i << " of " << done;
    EXPECT_FALSE(dir.exists(before)) << "record " << i << " of " << done;
  }
}

// How many records up to the last present file that was renamed.
std::size_t recordsDone(const TempDir& dir, const std::vector<Record>& records) {
  // Up to the last file renamed: the missing ones after it may not have been
  // read yet, and leave no trace on the disk to tell.
  std::size_t done = 0;
  for (std::size_t i = 0; i < records.size() && (!records[i].present || dir.exists(records[i].recognised)); ++i) {
    if (records[i].present) done = i + 1;
  }
  return done;
}

// How many records a transcript shows.
std::size_t recordsShown(const std::string& transcript) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = transcript.find(" RECV F", at)) != std::string::npos; ++at) ++n;
  return n;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct SignalCase {
  const char* name;
  int signal;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

const auto kSignals =
    ::testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Hangup", SIGHUP}, SignalCase{"Interrupt", SIGINT},
                      SignalCase{"Quit", SIGQUIT}, SignalCase{"Pipe", SIGPIPE});
std::string signalName(const ::testing::TestParamInfo<SignalCase>& testCase) { return testCase.param.name; }

// ---- Between records ---------------------------------------------------------

class SignalMidRun : public ::testing::TestWithParam<SignalCase> {};

// The signal comes once the transcript file has had two blocks, long before
// the table's end.
TEST_P(SignalMidRun, EndsBetweenRecordsWithEveryRenameInTheTranscript) {
  const int sig = GetParam().signal;
  TempDir dir;
  TempDir side;
  const std::vector<Record> records = makeRecords(8000);
  setUpFiles(dir, records);
  const EndlessInput input = endlessInput();
  const std::string transcriptPath = side / "transcript";
  const int output = ::open(transcriptPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(output, 0);
  const pid_t pid = startVolra(dir.path(), {"-N", "-M", kTable}, input.readFd, output);
  ASSERT_TRUE(waitUntil([&] {
    struct stat st {};
    return ::stat(transcriptPath.c_str(), &st) == 0 && st.st_size >= 16384;
  }));
  ::kill(pid, sig);
  const Ending ending = waitFor(pid);
  waitFor(input.writer);

  EXPECT_TRUE(ending.signalled);
  EXPECT_EQ(ending.code, sig);
  const std::string transcript = side.read("transcript");
  const std::size_t shown = recordsShown(transcript);
  ASSERT_GT(shown, 0u);
  ASSERT_LT(shown, records.size()) << "the run ended before the signal";
  // Each record shown was done whole, and nothing else was added.
  EXPECT_EQ(transcript, nonStopScreen(records, shown));
  expectRenamedUpTo(dir, records, shown);
  EXPECT_EQ(dir.read(kErrorLog), logOf(records, shown));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidRun, kSignals, signalName);

// volra -N | head -n 3: the output closed early ends the run by SIGPIPE.
TEST(SignalMidRun, ClosedOutputEndsTheRunBySigpipe) {
  TempDir dir;
  const std::vector<Record> records = makeRecords(8000);
  setUpFiles(dir, records);
  const EndlessInput input = endlessInput();
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);  // volra must not hold the read end itself
  const int head = out[0];
  const pid_t pid = startVolra(dir.path(), {"-N", "-M", kTable}, input.readFd, out[1]);
  std::string firstLines;
  char byte = 0;
  while (std::count(firstLines.begin(), firstLines.end(), '\n') < 3 && ::read(head, &byte, 1) == 1) firstLines += byte;
  ::close(head);
  const Ending ending = waitFor(pid);
  waitFor(input.writer);

  EXPECT_EQ(firstLines, bannerScreen() + screenLines({std::string("Tablefile : ") + kTable}));
  EXPECT_TRUE(ending.signalled);
  EXPECT_EQ(ending.code, SIGPIPE);
  const std::size_t done = recordsDone(dir, records);
  EXPECT_LT(done, records.size()) << "the run went on to the table's end";
  expectRenamedUpTo(dir, records, done);
  // The log holds the lines of the records done, and at most the one of a
  // missing file right after them.
  const std::string log = dir.read(kErrorLog);
  EXPECT_EQ(log.substr(0, logOf(records, done).size()), logOf(records, done));
  EXPECT_EQ(log, logOf(records, records.size()).substr(0, log.size()));
}

// With SIGPIPE ignored (the shell's "trap '' PIPE"), a closed pipe is a write
// that fails like any other: the run ends at the first push, before the
// second record, with the reason on standard error and exit code 255.
TEST(SignalMidRun, ClosedOutputWithSigpipeIgnoredIsAFailedWrite) {
  TempDir dir;
  const std::vector<Record> records = makeRecords(100);
  setUpFiles(dir, records);
  const EndlessInput input = endlessInput();
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ::close(out[0]);
  ChildSetup setup;
  setup.input = input.readFd;
  setup.output = out[1];
  setup.error = scratchFile("");
  setup.dir = dir.path();
  setup.beforeExec = [] { ::signal(SIGPIPE, SIG_IGN); };
  const pid_t pid = startProcess({volraBinary(), "-N", "-M", kTable}, setup);
  ::close(input.readFd);
  ::close(out[1]);
  const Ending ending = waitFor(pid);
  waitFor(input.writer);
  ::lseek(setup.error, 0, SEEK_SET);
  const std::string error = readAll(setup.error);
  ::close(setup.error);

  EXPECT_EQ(ending, (Ending{false, 255}));
  EXPECT_EQ(error, std::string("volra: cannot write standard output: ") + std::strerror(EPIPE) + "\n");
  const std::size_t done = recordsDone(dir, records);
  EXPECT_LE(done, 1u);
  expectRenamedUpTo(dir, records, done);
}

// ---- While a key is waited for ------------------------------------------------

struct WaitCase {
  const char* name;
  int signal;
  bool terminal;  // keys and screen on a terminal, else pipes
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class SignalAtAPrompt : public ::testing::TestWithParam<WaitCase> {};

// The time from the signal to the end is printed; the test asks only that
// the wait ends.
TEST_P(SignalAtAPrompt, EndsTheWaitAndAddsNothing) {
  const WaitCase& c = GetParam();
  TempDir dir;
  dir.write("MIXTURE", "92/10/05 12:34:56 RECV FOO.LZH\r\n");
  dir.write("X2A05123.456", "");
  int screen = -1;
  termios before{};  // the terminal's settings before the run
  int keys = -1;     // held open: no key ever comes
  int slave = -1;
  pid_t pid = -1;
  if (c.terminal) {
    ASSERT_EQ(::openpty(&keys, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the screen's bytes as written
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
    ASSERT_EQ(::tcgetattr(slave, &before), 0);  // before the child can change them
    screen = keys;
    ChildSetup setup;
    setup.terminal = slave;
    setup.dir = dir.path();
    setup.environment = {{"LC_ALL", "C.UTF-8"}};
    pid = startProcess({volraBinary()}, setup);
  } else {
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    keys = in[1];
    screen = out[0];
    pid = startVolra(dir.path(), {}, in[0], out[1]);
  }
  const std::string prompt = c.terminal ? "Rename ?( Y/N/ESC ) :Y\x1b[D" : "Rename ?( Y/N/ESC ) :Y\x1d";
  std::string shown;
  ASSERT_TRUE(waitUntil([&] {
    shown += readUntilQuiet(screen, 1);
    return shown.ends_with(prompt);
  })) << shown;
  termios during{};
  if (c.terminal) {
    ASSERT_EQ(::tcgetattr(slave, &during), 0);
  }

  const auto sent = Clock::now();
  ::kill(pid, c.signal);
  std::optional<Ending> ended;
  ASSERT_TRUE(waitUntil([&] { return (ended = endedYet(pid)).has_value(); }));
  const auto tookUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
  std::cout << "[ figures  ] " << c.name << ": ended " << static_cast<double>(tookUs) / 1000.0
            << " ms after the signal\n";

  ASSERT_TRUE(ended->signalled) << "exit code " << ended->code;
  EXPECT_EQ(ended->code, c.signal);
  const std::string after = readUntilQuiet(screen, 50);
  if (c.terminal) {
    EXPECT_FALSE(sameSettings(during, before)) << "the terminal was not in raw mode at the prompt";
    termios restored{};
    ASSERT_EQ(::tcgetattr(slave, &restored), 0);
    EXPECT_TRUE(sameSettings(restored, before));
    // Colour 7 again, a fresh line and the default look, nothing else.
    EXPECT_EQ(after, "\x1b[39m\r\n\x1b[0m\x1b[?25h");
    ::close(slave);
  } else {
    EXPECT_EQ(after, "");
  }
  EXPECT_TRUE(dir.exists("X2A05123.456"));
  EXPECT_EQ(dir.read(kErrorLog), "");
  ::close(keys);
  if (screen != keys) ::close(screen);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalAtAPrompt,
    ::testing::Values(WaitCase{"TermOnAPipe", SIGTERM, false}, WaitCase{"HangupOnAPipe", SIGHUP, false},
                      WaitCase{"InterruptOnAPipe", SIGINT, false}, WaitCase{"QuitOnAPipe", SIGQUIT, false},
                      WaitCase{"PipeOnAPipe", SIGPIPE, false}, WaitCase{"TermOnATerminal", SIGTERM, true},
                      WaitCase{"HangupOnATerminal", SIGHUP, true}),
    [](const ::testing::TestParamInfo<WaitCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace volra::testing

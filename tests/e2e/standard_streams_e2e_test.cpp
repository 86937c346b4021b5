// Standard streams that the program is started without ("<&-", ">&-",
// "2>&-") or whose writes fail (standard output on /dev/full, where every
// write fails with ENOSPC): how the run ends, what standard error says, and
// what has become of the files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/process.h"
#include "tests/support/run_volra.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {

// How GoogleTest shows an ending that differs.
void PrintTo(const Ending& e, std::ostream* os) { *os << (e.signalled ? "signal " : "exit ") << e.code; }

namespace {

constexpr char kErrorLog[] = "VOLRA105.ERR";

// A stream given to run() that is kept in a scratch file and read back.
constexpr int kKept = -1;

struct Outcome {
  std::string output;            // what standard output got, when it was kept
  std::string error;             // what standard error got, when it was kept
  std::optional<Ending> ending;  // nothing when the run did not end in time
};

// Runs volra in dir with args on the streams given: a descriptor (closed
// here), kClosedStream, or kKept.  A run that has not ended within a minute
// (volra.exe under wine starts slowly) is killed.
Outcome run(const TempDir& dir, const std::vector<std::string>& args, int input, int output, int error = kKept) {
  const int keptOutput = output == kKept ? scratchFile("") : -1;
  const int keptError = error == kKept ? scratchFile("") : -1;
  const pid_t pid = startVolra(dir.path(), args, input, output == kKept ? ::dup(keptOutput) : output,
                               error == kKept ? ::dup(keptError) : error);
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!(outcome.ending = endedYet(pid)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!outcome.ending) {
    ::kill(pid, SIGKILL);
    (void)waitFor(pid);
  }
  for (const auto& [fd, into] : {std::pair{keptOutput, &outcome.output}, std::pair{keptError, &outcome.error}}) {
    if (fd < 0) continue;
    ::lseek(fd, 0, SEEK_SET);
    *into = readAll(fd);
    ::close(fd);
  }
  return outcome;
}

int devNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// The line volra writes on standard error: a line feed ends it on Linux,
// CR LF on Windows.
std::string errorLine(const std::string& text) { return text + (volraEmulator().empty() ? "\n" : "\r\n"); }

struct Record {
  const char* line;
  const char* download;
  const char* recognised;
  bool present;
};

void setUp(const TempDir& dir, const std::vector<Record>& records) {
  std::string table;
  for (const Record& r : records) {
    table += std::string(r.line) + "\r\n";
    if (r.present) dir.write(r.download, std::string("contents of ") + r.download);
  }
  dir.write("MIXTURE", table);
}

const std::vector<Record> kRecords = {
    {"92/10/05 12:34:56 RECV GONE.LZH", "X2A05123.456", "GONE.LZH", false},
    {"92/10/05 12:34:57 RECV FOO.LZH", "X2A05123.457", "FOO.LZH", true},
    {"92/10/05 12:34:58 RECV BAR.LZH", "X2A05123.458", "BAR.LZH", true},
};

// Each present file of records still has its download name.
void expectNoneRenamed(const TempDir& dir) {
  for (const Record& r : kRecords) {
    if (!r.present) continue;
    EXPECT_EQ(dir.read(r.download), std::string("contents of ") + r.download);
    EXPECT_FALSE(dir.exists(r.recognised)) << r.recognised;
  }
}

// A closed standard input is the end of redirected input, as an empty file
// is: a key poll there ends the run normally, a key read fails.  It is not
// the program's own wake-up pipe, which it would wait on for ever.
TEST(ClosedStandardStreams, ClosedInputEndsAsAnEmptyFileDoes) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool errorClosed;
    int exitCode;
  };
  for (const Case& c : {
           Case{"non-stop: the end at a key poll", {"-N"}, false, 0},
           Case{"asking: a key read past the end", {}, false, 255},
           Case{"standard error closed as well", {"-N"}, true, 0},
       }) {
    SCOPED_TRACE(c.what);
    // A present file first, so that a question is asked at once.
    const std::vector<Record> records = {kRecords[1], kRecords[0], kRecords[2]};
    TempDir fromEmptyFile;
    setUp(fromEmptyFile, records);
    const Outcome expected = run(fromEmptyFile, c.args, devNull(), kKept);
    ASSERT_EQ(expected.ending, (Ending{false, c.exitCode})) << expected.output;

    TempDir closed;
    setUp(closed, records);
    const Outcome outcome = run(closed, c.args, kClosedStream, kKept, c.errorClosed ? kClosedStream : kKept);
    ASSERT_TRUE(outcome.ending) << "the run did not end";
    EXPECT_EQ(outcome.ending, expected.ending);
    EXPECT_EQ(outcome.output, expected.output);
    // The same note on the input's end as the empty file's (input_end_e2e_test.cpp).
    EXPECT_EQ(outcome.error, c.errorClosed ? "" : expected.error);
    EXPECT_EQ(closed.list(), fromEmptyFile.list());
    EXPECT_EQ(closed.read(kErrorLog), fromEmptyFile.read(kErrorLog));
  }
}

// Without standard output nothing is run, not even the version line:
// standard error says why, and no file is read, renamed or written.
TEST(ClosedStandardStreams, ClosedOutputEndsTheRunBeforeItStarts) {
  if (!volraEmulator().empty()) {
    GTEST_SKIP() << "wine gives a closed descriptor 1 a handle of its own (a socket of wine's), so volra.exe is "
                    "never started without standard output there";
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-N"}, {"--version"}}) {
    SCOPED_TRACE(args.front());
    TempDir dir;
    setUp(dir, kRecords);
    const Outcome outcome = run(dir, args, devNull(), kClosedStream);
    EXPECT_EQ(outcome.ending, (Ending{false, 255}));
    EXPECT_EQ(outcome.error, errorLine("volra: standard output is closed"));
    expectNoneRenamed(dir);
    EXPECT_FALSE(dir.exists(kErrorLog));
  }
}

// Every write to /dev/full fails.  Redirected output is pushed out before
// each read of redirected input, so the first write is tried at the first
// record's key poll: the run ends there, with the first record's log line in
// the error log, closed as after any failure, and no later record renamed.
// Standard error says why, unless it is closed too; the exit code is 255
// either way.
TEST(FailingStandardOutput, EndsTheRunAtTheFirstWriteThatFails) {
  for (const bool errorClosed : {false, true}) {
    SCOPED_TRACE(errorClosed ? "standard error closed" : "standard error kept");
    TempDir dir;
    setUp(dir, kRecords);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << "no /dev/full: " << std::strerror(errno);
    const Outcome outcome = run(dir, {"-N"}, devNull(), full, errorClosed ? kClosedStream : kKept);
    EXPECT_EQ(outcome.ending, (Ending{false, 255}));
    expectNoneRenamed(dir);
    EXPECT_EQ(dir.read(kErrorLog), "JOB1/No file : X2A05123.456\r\n");
    if (errorClosed) continue;
    const std::string prefix = "volra: cannot write standard output: ";
    if (volraEmulator().empty()) {
      EXPECT_EQ(outcome.error, errorLine(prefix + std::strerror(ENOSPC)));
    } else {  // the system's words, whatever they are
      ASSERT_TRUE(outcome.error.starts_with(prefix)) << outcome.error;
      const std::string reason = outcome.error.substr(prefix.size());
      EXPECT_GT(reason.size(), errorLine("").size()) << "no reason given";
      EXPECT_EQ(reason.find_first_of("\r\n"), reason.size() - errorLine("").size()) << "not one line: " << reason;
    }
  }
}

}  // namespace
}  // namespace volra::testing

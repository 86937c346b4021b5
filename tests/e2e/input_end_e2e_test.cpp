// Redirected standard input that ends: an empty pipe, a pipe whose writer
// has gone after a key, /dev/null, a closed standard input.  A dry run takes
// no key from it and plans the whole table; a real run ends at the key poll
// (or the key read) that meets the end, as it always has, and standard error
// says after how many records and how a script feeds a whole run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/process.h"
#include "tests/support/run_volra.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

struct Outcome {
  std::string output;
  std::string error;
  std::optional<int> exitCode;  // nothing when the run did not end in time, or ended by a signal
};

// Runs volra in dir with args on `input` (a descriptor, closed here, or
// kClosedStream), keeping standard output and standard error.  A run that
// has not ended within a minute (volra.exe under wine starts slowly) is
// killed.
Outcome run(const TempDir& dir, const std::vector<std::string>& args, int input) {
  const int output = scratchFile("");
  const int error = scratchFile("");
  const pid_t pid = startVolra(dir.path(), args, input, ::dup(output), ::dup(error));
  std::optional<Ending> ending;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!(ending = endedYet(pid)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ending) {
    ::kill(pid, SIGKILL);
    (void)waitFor(pid);
  }
  Outcome outcome;
  if (ending && !ending->signalled) outcome.exitCode = ending->code;
  for (const auto& [fd, into] : {std::pair{output, &outcome.output}, std::pair{error, &outcome.error}}) {
    ::lseek(fd, 0, SEEK_SET);
    *into = readAll(fd);
    ::close(fd);
  }
  return outcome;
}

// The kinds of standard input that end.
enum class Input { emptyPipe, pipeOfOneKey, devNull, closed };

// A descriptor for startVolra.
int inputOf(Input kind) {
  if (kind == Input::devNull) return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (kind == Input::closed) return kClosedStream;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return kClosedStream;
  if (kind == Input::pipeOfOneKey) (void)!::write(ends[1], "x", 1);
  ::close(ends[1]);  // the writer is gone
  return ends[0];
}

const char* nameOf(Input kind) {
  switch (kind) {
    case Input::emptyPipe:
      return "an empty pipe";
    case Input::pipeOfOneKey:
      return "a pipe of one key";
    case Input::devNull:
      return "/dev/null";
    case Input::closed:
      return "closed";
  }
  return "";
}

// The line volra writes on standard error: a line feed ends it on Linux,
// CR LF on Windows.
std::string errorLine(const std::string& text) { return text + (volraEmulator().empty() ? "\n" : "\r\n"); }

std::string inputEndLine(const std::string& records) {
  return errorLine("volra: standard input ended the run after " + records +
                   "; yes '' | volra -N ... feeds a whole run");
}

// Five records, the fourth one's download file missing.
struct Record {
  std::string line;
  std::string download;
  std::string recognised;
  bool present;
};
const std::vector<Record> kRecords = {
    {"92/10/05 12:34:56 RECV ONE.LZH", "X2A05123.456", "ONE.LZH", true},
    {"92/10/05 12:34:57 RECV TWO.LZH", "X2A05123.457", "TWO.LZH", true},
    {"92/10/05 12:34:58 RECV THREE.LZH", "X2A05123.458", "THREE.LZH", true},
    {"92/10/05 12:34:59 RECV GONE.LZH", "X2A05123.459", "GONE.LZH", false},
    {"92/10/05 12:35:00 RECV FIVE.LZH", "X2A05123.500", "FIVE.LZH", true},
};

// A scratch directory with the five records' table and download files.
class Scratch {
 public:
  Scratch() {
    std::string table;
    for (const Record& r : kRecords) {
      table += r.line + "\r\n";
      if (r.present) dir.write(r.download, "contents of " + r.download);
    }
    dir.write("MIXTURE", table);
  }
  // The files that have their recognised names, in the table's order.
  std::vector<std::string> renamed() const {
    std::vector<std::string> names;
    for (const Record& r : kRecords) {
      if (dir.exists(r.recognised)) names.push_back(r.recognised);
    }
    return names;
  }

  TempDir dir;
};

// What the non-stop run shows of record k (0-based).
std::string shown(std::size_t k, bool bell) {
  const Record& r = kRecords[k];
  if (!r.present) return screenLines({r.line, "JOB1/No file : " + r.download});
  return screenLines({r.line, "conv. : " + r.download + " → " + r.recognised}) + (bell ? "\x07" : "");
}

std::string header() { return bannerScreen() + screenLines({"Tablefile : MIXTURE"}); }

const std::vector<Input> kEndingInputs = {Input::emptyPipe, Input::pipeOfOneKey, Input::devNull, Input::closed};

// Whatever the input, the dry run plans all five records, counts them all,
// rings no bell, says nothing on standard error and ends normally.
TEST(InputEnd, DryRunPlansTheWholeTable) {
  std::string plan = header();
  for (std::size_t k = 0; k < kRecords.size(); ++k) plan += shown(k, false);
  plan +=
      screenLines({"Dry run: 4 files would be renamed,", "1 download file is missing, 0 records found no free name."});
  for (const Input kind : kEndingInputs) {
    SCOPED_TRACE(nameOf(kind));
    Scratch scratch;
    const Outcome outcome = run(scratch.dir, {"--dry-run"}, inputOf(kind));
    ASSERT_TRUE(outcome.exitCode) << "the run did not end";
    EXPECT_EQ(*outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, plan);
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(scratch.renamed().empty());
    EXPECT_FALSE(scratch.dir.exists("VOLRA105.ERR"));
  }
}

// The run ends at the key poll that meets the input's end, normally, with
// its standard output as it has always been, and standard error has one
// line.  An asking run ends at its first question's key read, as a failure.
TEST(InputEnd, RunEndsAtThePollAndSaysSoOnStandardError) {
  struct Case {
    Input input;
    std::vector<std::string> args;
    std::size_t recordsShown;
    int exitCode;
    std::string records;  // done, as standard error counts them
    std::vector<std::string> renamed;
  };
  std::vector<Case> cases;
  for (const Input kind : kEndingInputs) {
    if (kind == Input::pipeOfOneKey) {
      cases.push_back({kind, {"-N"}, 2, 0, "2 records", {"ONE.LZH", "TWO.LZH"}});
    } else {
      cases.push_back({kind, {"-N"}, 1, 0, "1 record", {"ONE.LZH"}});
    }
  }
  cases.push_back({Input::devNull, {}, 0, 255, "0 records", {}});
  cases.push_back({Input::emptyPipe, {}, 0, 255, "0 records", {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.input)) + (c.args.empty() ? ", asking" : ", non-stop"));
    Scratch scratch;
    const Outcome outcome = run(scratch.dir, c.args, inputOf(c.input));
    ASSERT_TRUE(outcome.exitCode) << "the run did not end";
    EXPECT_EQ(*outcome.exitCode, c.exitCode);
    if (c.args.empty()) {
      EXPECT_TRUE(outcome.output.starts_with(header() + screenLines({kRecords[0].line}))) << outcome.output;
      EXPECT_TRUE(outcome.output.ends_with(screenLines({"", "Input past end of file"}))) << outcome.output;
    } else {
      std::string expected = header();
      for (std::size_t k = 0; k < c.recordsShown; ++k) expected += shown(k, true);
      EXPECT_EQ(outcome.output, expected);
    }
    EXPECT_EQ(outcome.error, inputEndLine(c.records));
    EXPECT_EQ(scratch.renamed(), c.renamed);
  }
}

}  // namespace
}  // namespace volra::testing

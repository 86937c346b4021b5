/*
 * Checks on a real file where the log puts its lines: in place of the first 0x1A found in the last
 * 128 bytes, cutting off all that follows it, or else at the end. The fixture plants the bytes and
 * hands the log a descriptor with the file's size; the tests then write and compare the whole
 * file. A log that was not started, is closed or cannot store a line must end the run.
 */
#include "files/error_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/linux_host_files.h"
#include "tests/support/failure.h"
#include "tests/support/temp_dir.h"
#include "text/run_stop.h"

namespace volra::linux_host {
namespace {

using ::volra::files::ErrorLog;
using ::volra::testing::TempDir;

using ::volra::testing::failureOf;

class ErrorLogTest : public ::testing::Test {
 protected:
  // Starts the log on the file VOLRA105.ERR holding these bytes, opened for
  // appending as the program opens it.
  void startOn(const std::string& contents) {
    dir.write("VOLRA105.ERR", contents);
    UniqueFd file(::open((dir / "VOLRA105.ERR").c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
    // A failed ASSERT leaves only startOn, so the calling test goes on with a log that was not
    // started.
    ASSERT_TRUE(file.valid()) << std::strerror(errno);
    struct stat st;
    ASSERT_EQ(::fstat(file.get(), &st), 0) << std::strerror(errno);
    log.start(linuxHostFile(std::move(file)), static_cast<std::uint64_t>(st.st_size));
  }

  // Declared before log, so it outlives a log that a test leaves open.
  TempDir dir;
  ErrorLog log;
};

TEST_F(ErrorLogTest, WritingStartsAtAnEndMarkNearItsEnd) {
  const std::string a200(200, 'a');
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // once "NEW" is logged
  };
  // The mark and 127 bytes make 128, so that mark is still found; with 128 bytes after it, it is
  // one too far.
  const std::vector<Case> cases = {
      {"no mark", "OLD\r\n", "OLD\r\nNEW\r\n"},
      {"mark at the end", "OLD\r\n\x1A", "OLD\r\nNEW\r\n"},
      {"the first of several marks", "OLD\x1A\x1A\x1A", "OLDNEW\r\n"},
      {"bytes after the mark are not text", "OLD\x1Ajunk", "OLDNEW\r\n"},
      {"a mark before the last 128 bytes stays", "\x1A" + a200, "\x1A" + a200 + "NEW\r\n"},
      {"a mark 128 bytes from the end", "x\x1A" + std::string(127, 'b'), "xNEW\r\n"},
      {"a mark 129 bytes from the end", "\x1A" + std::string(128, 'b'), "\x1A" + std::string(128, 'b') + "NEW\r\n"},
      {"empty", "", "NEW\r\n"},
  };
  for (const Case& c : cases) {
    startOn(c.before);
    log.writeLine("NEW");
    log.close();
    EXPECT_EQ(dir.read("VOLRA105.ERR"), c.after) << c.what;
  }
}

TEST_F(ErrorLogTest, LogWithNothingWrittenIsLeftAsItWas) {
  startOn("OLD\x1Ajunk");
  // Starting and closing leave the mark and the junk alone; only a written line cuts them.
  log.close();
  EXPECT_EQ(dir.read("VOLRA105.ERR"), "OLD\x1Ajunk");
}

// Only the first line replaces the mark; the later ones follow it.
TEST_F(ErrorLogTest, LinesAfterTheFirstAreAppended) {
  startOn("OLD\x1Ajunk");
  log.writeLine("ONE");
  log.writeLine("TWO");
  EXPECT_EQ(dir.read("VOLRA105.ERR"), "OLDONE\r\nTWO\r\n") << "on disk before the log is closed";
}

TEST(ErrorLogFailureTest, WritingWithoutALogOrToAFullDiskEndsTheRun) {
  ErrorLog log;
  EXPECT_EQ(failureOf([&] { log.writeLine("JOB1"); }), "Bad file number");
  // Opening /dev/full succeeds, but each write to it fails with ENOSPC.
  UniqueFd full(::open("/dev/full", O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!full.valid()) GTEST_SKIP() << "no /dev/full: " << std::strerror(errno);
  log.start(linuxHostFile(std::move(full)), 0);
  EXPECT_EQ(failureOf([&] { log.writeLine("JOB1"); }), "Disk full");
  log.close();
  EXPECT_EQ(failureOf([&] { log.writeLine("JOB1"); }), "Bad file number") << "once closed";
}

}  // namespace
}  // namespace volra::linux_host

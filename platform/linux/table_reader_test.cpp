#include "platform/linux/table_reader.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/sjis.h"
#include "tests/support/temp_dir.h"
#include "text/run_stop.h"

namespace volra::linux_host {
namespace {

using ::volra::testing::sjis;
using ::volra::testing::TempDir;

// The message `call` ends the run with, or "(no failure)".
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunFailure& failure) {
    return failure.message;
  }
  return "(no failure)";
}

UniqueFd openForReading(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(file.valid()) << path << ": " << std::strerror(errno);
  return file;
}

// All the lines up to the end.
std::vector<std::string> readAllLines(TableReader& reader) {
  std::vector<std::string> lines;
  while (!reader.atEnd()) lines.push_back(reader.readLine().bytes());
  return lines;
}

class TableReaderTest : public ::testing::Test {
 protected:
  // Starts the reader on a file of these bytes.
  void startOn(const std::string& contents, const std::string& name = "TABLE") {
    dir.write(name, contents);
    reader.start(openForReading(dir / name));
  }

  TempDir dir;
  TableReader reader;
};

TEST_F(TableReaderTest, LinesFollowTheLineEndRules) {
  struct Case {
    const char* what;
    std::string contents;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"CR alone", "A\rB", {"A", "B"}},
      {"an empty line", "A\r\r\nB", {"A", "", "B"}},
      {"LF alone stays: one long line", "A\nB\nC\n", {"A\nB\nC\n"}},
      {"a CR right after a kept LF stays", "A\n\rB\rC", {"A\n\rB", "C"}},
      {"... and an LF after that CR too", "A\n\r\nB", {"A\n\r\nB"}},
      {"a second CR ends the line", "A\n\r\rB", {"A\n\r", "B"}},
      {"NUL bytes are dropped", std::string("A\0B\r\n", 5), {"AB"}},
      {"a NUL alone is an empty line", std::string("A\r\n\0", 4), {"A", ""}},
      {"a NUL parts CR and LF", std::string("A\r\0\nB", 5), {"A", "\nB"}},
      {"a NUL parts a kept LF and a CR", std::string("A\n\0\rB", 5), {"A\n", "B"}},
      {"0x1A ends the file", "A\r\nB\x1A" "C\r\nD\r\n", {"A", "B"}},
      {"0x1A first", "\x1A" "ABC\r\n", {}},
      {"empty", "", {}},
      {"no line end at the end", "A", {"A"}},
      {"a line end before the mark", "A\r\n\x1A", {"A"}},
      {"Shift-JIS passes through", sjis("ソフト\r\n"), {sjis("ソフト")}},
  };
  for (const Case& c : cases) {
    startOn(c.contents);
    EXPECT_EQ(readAllLines(reader), c.lines) << c.what;
    EXPECT_TRUE(reader.atEnd()) << c.what;
    EXPECT_EQ(reader.readLine().bytes(), "") << c.what;
    reader.close();
  }
}

TEST_F(TableReaderTest, AtEndConsumesNothing) {
  startOn("A\r\nB");
  EXPECT_FALSE(reader.atEnd());
  EXPECT_FALSE(reader.atEnd());
  EXPECT_EQ(reader.readLine().bytes(), "A");
  EXPECT_FALSE(reader.atEnd());
  EXPECT_EQ(reader.readLine().bytes(), "B");
  EXPECT_TRUE(reader.atEnd());
}

// Reading goes in large blocks: lines and line ends across a block's end.
TEST_F(TableReaderTest, LinesAcrossBlocks) {
  const std::string first(32767, 'A');   // CR at offset 32767
  const std::string second(32766, 'B');  // CR at 65535, its LF at 65536
  std::string contents = first + "\r\n" + second + "\r\n";
  std::vector<std::string> expected = {first, second};
  for (int i = 0; i < 5000; ++i) {
    contents += "92/10/05 12:34:56 RECV F" + std::to_string(i) + ".LZH\r\n";
    expected.push_back("92/10/05 12:34:56 RECV F" + std::to_string(i) + ".LZH");
  }
  startOn(contents);
  EXPECT_EQ(readAllLines(reader), expected);
}

TEST_F(TableReaderTest, LineLongerThanATextEndsTheRun) {
  startOn(std::string(32767, 'A') + "\r\n" + std::string(32768, 'B') + "\r\n");
  EXPECT_EQ(reader.readLine().size(), 32767);
  EXPECT_EQ(failureOf([&] { (void)reader.readLine(); }), "Illegal function call");
}

// Without a file, before the first and after a close, the reader is at its
// end; a new start drops what was read ahead of the old file.
TEST_F(TableReaderTest, StartAndCloseDecideWhatIsRead) {
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(reader.readLine().bytes(), "");
  startOn("OLD1\r\nOLD2\r\n", "OLD");
  EXPECT_EQ(reader.readLine().bytes(), "OLD1");
  startOn("NEW1\r\nNEW2", "NEW");
  EXPECT_EQ(readAllLines(reader), (std::vector<std::string>{"NEW1", "NEW2"}));
  startOn("MORE\r\n", "MORE");
  reader.close();
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(reader.readLine().bytes(), "");
}

// A damaged medium: the process's memory at address 0, whose reading fails
// with an I/O error.
TEST(TableReaderFailureTest, ReadErrorEndsTheRun) {
  TableReader reader;
  reader.start(openForReading("/proc/self/mem"));
  EXPECT_EQ(failureOf([&] { (void)reader.atEnd(); }), "Disk-media error");
}

}  // namespace
}  // namespace volra::linux_host

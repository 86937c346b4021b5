/*
 * Checks how a byte stream is split into lines under the DOS rules, using sources that live in
 * memory instead of real files. A table of inputs and expected lines is run through the reader
 * with the bytes cut at several sizes, so a result may not depend on where a read happens to stop.
 * Separate tests cover how often the source is read, the length limit, restarting and closing, and
 * a source that throws. A source is handed over to the reader, which owns it, so a test can watch
 * it only through a counter that it keeps itself.
 */
#include "dos/table_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/sjis.h"
#include "text/run_stop.h"

namespace volra::dos {
namespace {

using ::volra::testing::sjis;

// Bytes in memory, handed out at most `chunk` at a time (a pipe or a slow
// disk gives less than was asked for); counts the reads.
class MemoryBlocks : public ByteBlocks {
 public:
  MemoryBlocks(std::string bytes, std::size_t chunk, int* reads)
      : bytes_(std::move(bytes)), chunk_(chunk), reads_(reads) {}
  std::size_t read(char* buffer, std::size_t size) override {
    if (reads_ != nullptr) ++*reads_;
    // The last term falls to 0 once the bytes are used up, and that 0 is how the reader learns of
    // the physical end.
    const std::size_t n = std::min({size, chunk_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  // Points at the test's own counter, which must outlive the reader; null when nobody counts.
  int* reads_;
  std::size_t at_ = 0;
};

class FailingBlocks : public ByteBlocks {
 public:
  std::size_t read(char*, std::size_t) override { throw RunFailure{"Disk-media error"}; }
};

// Drains the reader. The loop has to ask atEnd, because readLine gives the same empty text for a
// blank line and for the end.
std::vector<std::string> allLines(TableLines& lines) {
  std::vector<std::string> out;
  while (!lines.atEnd()) out.push_back(lines.readLine().bytes());
  return out;
}

struct LinesCase {
  const char* what;
  // Rows holding a NUL pass an explicit length, since a plain literal would be cut at the first
  // NUL.
  std::string contents;
  std::vector<std::string> lines;
};

const std::vector<LinesCase> kLineRules = {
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

// The rules hold however the source cuts the bytes: a byte at a time, a few,
// or all at once.
TEST(TableLinesTest, LinesFollowTheLineEndRulesAcrossAnyBlocks) {
  // With a chunk of 1, a CR and its LF come from different reads, so the look past the CR has to
  // refill the buffer.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20}) {
    for (const LinesCase& c : kLineRules) {
      TableLines lines;
      lines.start(std::make_unique<MemoryBlocks>(c.contents, chunk, nullptr));
      EXPECT_EQ(allLines(lines), c.lines) << c.what << ", blocks of " << chunk;
      EXPECT_TRUE(lines.atEnd()) << c.what;
      EXPECT_EQ(lines.readLine().bytes(), "") << c.what;
    }
  }
}

TEST(TableLinesTest, ReadsInBlocksAndAtEndConsumesNothing) {
  std::string contents;
  for (int i = 0; i < 1000; ++i) contents += "92/10/05 12:34:56 RECV F" + std::to_string(i) + ".LZH\r\n";
  int reads = 0;
  TableLines lines;
  // The source offers everything at once, so only the 16 KiB block size limits each read.
  lines.start(std::make_unique<MemoryBlocks>(contents, contents.size(), &reads), 16 * 1024);
  EXPECT_FALSE(lines.atEnd());
  EXPECT_FALSE(lines.atEnd());
  EXPECT_EQ(lines.readLine().bytes(), "92/10/05 12:34:56 RECV F0.LZH");
  EXPECT_EQ(allLines(lines).size(), 999u);
  // Blocks of 16 KiB and one read that finds the end.
  EXPECT_EQ(reads, static_cast<int>(contents.size() / (16 * 1024)) + 2);
}

TEST(TableLinesTest, LineLongerThanATextEndsTheRun) {
  TableLines lines;
  lines.start(std::make_unique<MemoryBlocks>(std::string(32767, 'A') + "\r\n" + std::string(32768, 'B') + "\r\n",
                                             4096, nullptr));
  EXPECT_EQ(lines.readLine().size(), 32767);
  try {
    (void)lines.readLine();
    // Reached only if nothing was thrown; without it the test would then pass silently.
    ADD_FAILURE() << "a line of 32768 bytes was read";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.message, "Illegal function call");
  }
}

// Without a source, before the first and after a close, the reader is at its
// end; a new start drops what was read ahead of the old source.
TEST(TableLinesTest, StartAndCloseDecideWhatIsRead) {
  TableLines lines;
  EXPECT_TRUE(lines.atEnd());
  EXPECT_EQ(lines.readLine().bytes(), "");
  // All of this fits in one read, so OLD2 is already buffered when the next start discards it.
  lines.start(std::make_unique<MemoryBlocks>("OLD1\r\nOLD2\r\n", 100, nullptr));
  EXPECT_EQ(lines.readLine().bytes(), "OLD1");
  lines.start(std::make_unique<MemoryBlocks>("NEW1\r\nNEW2", 100, nullptr));
  EXPECT_EQ(allLines(lines), (std::vector<std::string>{"NEW1", "NEW2"}));
  lines.start(std::make_unique<MemoryBlocks>("MORE\r\n", 100, nullptr));
  lines.close();
  EXPECT_TRUE(lines.atEnd());
  EXPECT_EQ(lines.readLine().bytes(), "");
}

TEST(TableLinesTest, ReadFailureOfTheSourceEndsTheRun) {
  TableLines lines;
  // Starting reads nothing yet; the failure surfaces at the first atEnd, which has to fetch a
  // block.
  lines.start(std::make_unique<FailingBlocks>());
  try {
    (void)lines.atEnd();
    ADD_FAILURE() << "the failing read was not reported";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.message, "Disk-media error");
  }
}

}  // namespace
}  // namespace volra::dos

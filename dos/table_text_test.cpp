#include "dos/table_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "text/run_stop.h"

namespace volra::dos {
namespace {

// The bytes of a string, handed out in blocks of at most `step`.
class MemoryBlocks final : public ByteBlocks {
 public:
  MemoryBlocks(std::string bytes, std::size_t step) : bytes_(std::move(bytes)), step_(step) {}
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, step_, bytes_.size() - at_});
    bytes_.copy(buffer, n, at_);
    at_ += n;
    return n;
  }
  bool rewind(std::size_t skip) override {
    at_ = std::min(skip, bytes_.size());
    return true;
  }

 private:
  std::string bytes_;
  std::size_t step_;
  std::size_t at_ = 0;
};

std::vector<std::string> linesOf(const std::string& bytes, std::size_t step, bool* utf8 = nullptr) {
  TableText text;
  const bool isUtf8 = text.start(std::make_unique<MemoryBlocks>(bytes, step), hostUtf8ToCp932, nullptr, 3);
  if (utf8 != nullptr) *utf8 = isUtf8;
  std::vector<std::string> lines;
  while (!text.atEnd()) lines.push_back(text.readLine().bytes());
  return lines;
}

TEST(TableTextTest, LineEndsAcrossAnyBlocks) {
  for (const std::size_t step : {1U, 2U, 5U, 100U}) {
    EXPECT_EQ(linesOf("A\r\nB\nC\rD\n\rE", step), (std::vector<std::string>{"A", "B", "C", "D", "", "E"})) << step;
    EXPECT_EQ(linesOf(std::string("A\0B\r\0\nC", 8), step), (std::vector<std::string>{"AB", "", "C"})) << step;
    EXPECT_EQ(linesOf("A\r\nB\x1A"
                      "C\r\n",
                      step),
              (std::vector<std::string>{"A", "B"}))
        << step;
  }
}

TEST(TableTextTest, ShiftJisIsReadAsItIs) {
  bool utf8 = true;
  EXPECT_EQ(linesOf("\x83\x5C\x83\x74\x83\x67\n", 2, &utf8), (std::vector<std::string>{"\x83\x5C\x83\x74\x83\x67"}));
  EXPECT_FALSE(utf8);
}

TEST(TableTextTest, Utf8TableBecomesShiftJisWithoutItsByteOrderMark) {
  bool utf8 = false;
  // A byte-order mark, "ソフト", and a character Shift-JIS lacks.
  EXPECT_EQ(linesOf("\xEF\xBB\xBF\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\nA\xF0\x9F\x98\x80Z\n", 2, &utf8),
            (std::vector<std::string>{"\x83\x5C\x83\x74\x83\x67", "A?Z"}));
  EXPECT_TRUE(utf8);
}

TEST(TableTextTest, SafePointIsCalledAtEveryBlock) {
  static int calls = 0;
  calls = 0;
  TableText text;
  (void)text.start(
      std::make_unique<MemoryBlocks>("ABCDEF\n", 2), hostUtf8ToCp932, [] { ++calls; }, 2);
  EXPECT_GE(calls, 4);
  const int before = calls;
  EXPECT_EQ(text.readLine().bytes(), "ABCDEF");
  EXPECT_GT(calls, before);
}

}  // namespace
}  // namespace volra::dos

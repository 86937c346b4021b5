#include "dos/table_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/host_platform.h"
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

std::vector<std::string> linesOf(const std::string& bytes, std::size_t step, bool* utf8 = nullptr,
                                 std::size_t blockSize = 3, std::optional<TableEncoding> named = std::nullopt,
                                 TableEncoding* read = nullptr) {
  TableText text;
  const TableEncoding encoding =
      text.start(std::make_unique<MemoryBlocks>(bytes, step), hostUtf8ToCp932, nullptr, named, blockSize);
  if (utf8 != nullptr) *utf8 = encoding == TableEncoding::utf8;
  if (read != nullptr) *read = encoding;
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

// Lines of every length up to past two 8-byte words, so that each kind of
// line end and a dropped NUL fall at every offset of a word and of a block;
// some lines end in a lead byte, whose line end still ends the line.
TEST(TableTextTest, LineEndsAtEveryOffsetOfWordsAndBlocks) {
  const std::string ends[] = {"\r\n", "\n", "\r"};
  std::string table;
  std::vector<std::string> expected;
  for (std::size_t length = 0; length <= 19; ++length) {
    std::string line = std::string("ABCDEFG\x83\x5CHIJKLMNOPQR").substr(0, length);
    if (length % 4 == 3) line.back() = '\x83';
    std::string written = line;
    if (length % 3 == 1) written.insert(length / 2, 1, '\0');
    table += written + ends[length % 3];
    expected.push_back(line);
  }
  for (const std::size_t blockSize : {7U, 8U, 9U, 64U}) {
    for (const std::size_t step : {1U, 5U, 8U, 13U, 1000U}) {
      EXPECT_EQ(linesOf(table + "\x1A" + "AFTER\r\n", step, nullptr, blockSize), expected) << blockSize << " " << step;
    }
  }
}

// A UTF-8 character after a run of ASCII at every offset of a word, and
// across every cut between blocks; a character cut short makes the table
// Shift-JIS.
TEST(TableTextTest, Utf8IsToldAfterAsciiRunsOfAnyLength) {
  for (std::size_t run = 0; run <= 17; ++run) {
    const std::string ascii(run, 'A');
    for (const std::size_t step : {1U, 2U, 3U, 8U, 100U}) {
      bool utf8 = false;
      EXPECT_EQ(linesOf(ascii + "\xE3\x82\xBD" + ascii + "\n", step, &utf8, 8),
                (std::vector<std::string>{ascii + "\x83\x5C" + ascii}))
          << run << " " << step;
      EXPECT_TRUE(utf8) << run << " " << step;
      EXPECT_EQ(linesOf(ascii + "\xE3\x82" + ascii + "\n", step, &utf8, 8),
                (std::vector<std::string>{ascii + "\xE3\x82" + ascii}))
          << run << " " << step;
      EXPECT_FALSE(utf8) << run << " " << step;
    }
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
  // Only the mark at the very start goes, whether the encoding is guessed or
  // named, and through blocks of any size.
  for (const std::size_t blockSize : {1U, 2U, 3U, 64U}) {
    for (const std::optional<TableEncoding> named :
         {std::optional<TableEncoding>(), std::optional(TableEncoding::utf8)}) {
      EXPECT_EQ(linesOf("\xEF\xBB\xBF"
                        "A\n",
                        1, nullptr, blockSize, named),
                (std::vector<std::string>{"A"}));
      EXPECT_EQ(linesOf(std::string("\0\xEF\xBB\xBF"
                                    "A\n",
                                    6),
                        1, nullptr, blockSize, named),
                (std::vector<std::string>{"?A"}));
    }
  }
}

// A named encoding is read whatever the bytes look like; a byte that does not
// fit it becomes "?".
TEST(TableTextTest, NamedEncodingOverridesTheGuess) {
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<TableEncoding> named;
    TableEncoding read;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"guessed Shift-JIS", "\xC3\xBD\n", std::nullopt, TableEncoding::shiftJis, {"\xC3\xBD"}},
      {"named UTF-8", "\xC3\xBD\n", TableEncoding::utf8, TableEncoding::utf8, {"?"}},            // ý
      {"named EUC-JP", "\xC3\xBD\n", TableEncoding::eucJp, TableEncoding::eucJp, {"\x92\x5C"}},  // 箪
      {"named Shift-JIS", "\xE3\x81\x82\n", TableEncoding::shiftJis, TableEncoding::shiftJis, {"\xE3\x81\x82"}},
      {"UTF-8 that is not",
       "A\x82\xA0"
       "B\n",
       TableEncoding::utf8,
       TableEncoding::utf8,
       {"A??B"}},
      {"EUC-JP that is not",
       "A\x82\xA0"
       "B\n",
       TableEncoding::eucJp,
       TableEncoding::eucJp,
       {"A??B"}},
      {"guessed EUC-JP",
       "\xA3\xC4\xA3\xCF\xA3\xC3\r\n",
       std::nullopt,
       TableEncoding::eucJp,
       {"\x82\x63\x82\x6E\x82\x62"}},
  };
  for (const Case& c : cases) {
    TableEncoding read = TableEncoding::shiftJis;
    EXPECT_EQ(linesOf(c.bytes, 2, nullptr, 3, c.named, &read), c.lines) << c.what;
    EXPECT_EQ(read, c.read) << c.what;
  }
}

TEST(TableTextTest, SafePointIsCalledAtEveryBlock) {
  static int calls = 0;
  calls = 0;
  TableText text;
  (void)text.start(
      std::make_unique<MemoryBlocks>("ABCDEF\n", 2), hostUtf8ToCp932, [] { ++calls; }, std::nullopt, 2);
  EXPECT_GE(calls, 4);
  const int before = calls;
  EXPECT_EQ(text.readLine().bytes(), "ABCDEF");
  EXPECT_GT(calls, before);
}

}  // namespace
}  // namespace volra::dos

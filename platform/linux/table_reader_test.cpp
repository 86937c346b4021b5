#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/table_file.h"
#include "platform/linux/linux_host_files.h"
#include "tests/support/failure.h"
#include "tests/support/sjis.h"
#include "tests/support/temp_dir.h"
#include "text/run_stop.h"

namespace volra::linux_host {
namespace {

using ::volra::testing::sjis;
using ::volra::testing::TempDir;

using ::volra::testing::failureOf;

std::unique_ptr<files::HostFile> openForReading(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(file.valid()) << path << ": " << std::strerror(errno);
  return linuxHostFile(std::move(file));
}

struct LinuxHost {
  std::unique_ptr<files::HostFiles> host = linuxHostFiles();
};

// The table file as the program reads it, over the Linux file primitives.
class TableReader : private LinuxHost, public files::TableFile {
 public:
  TableReader() : files::TableFile(*host) {}
};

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
    (void)reader.start(openForReading(dir / name));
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
      {"LF alone", "A\nB\nC\n", {"A", "B", "C"}},
      {"line ends mixed", "A\r\nB\nC\rD", {"A", "B", "C", "D"}},
      {"an empty line", "A\r\r\nB", {"A", "", "B"}},
      {"LF CR: a line end and an empty line", "A\n\rB", {"A", "", "B"}},
      {"LF CR LF", "A\n\r\nB", {"A", "", "B"}},
      {"LF LF", "A\n\nB", {"A", "", "B"}},
      // Found byte by byte: a lead byte does not take the line end as its
      // second byte.
      {"LF after a lead byte", "A\x82\nB", {"A\x82", "B"}},
      {"CR after a lead byte", "A\x82\r\nB", {"A\x82", "B"}},
      {"NUL bytes are dropped", std::string("A\0B\r\n", 5), {"AB"}},
      {"a NUL alone is an empty line", std::string("A\r\n\0", 4), {"A", ""}},
      {"a NUL parts CR and LF", std::string("A\r\0\nB", 5), {"A", "", "B"}},
      {"0x1A ends the file",
       "A\r\nB\x1A"
       "C\r\nD\r\n",
       {"A", "B"}},
      {"0x1A first",
       "\x1A"
       "ABC\r\n",
       {}},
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

// The whole table decides: valid UTF-8 with bytes above 0x7F is converted,
// anything else read as its bytes.
TEST_F(TableReaderTest, Utf8TablesAreConvertedLineByLine) {
  struct Case {
    const char* what;
    std::string contents;
    TableEncoding encoding;
    std::vector<std::string> lines;
  };
  const std::string record = "92/10/05 12:34:56 RECV ゲーム.LZH";
  // Lines past the first block of 64 KiB, so that what follows them lies in
  // the second.
  std::string filler;
  std::vector<std::string> fillerLines;
  while (filler.size() < 70000) {
    filler += "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
    fillerLines.push_back("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  }
  std::vector<std::string> utf8AfterFiller = fillerLines;
  utf8AfterFiller.push_back(sjis("あ"));
  std::vector<std::string> sjisAfterFiller = {"あ"};
  sjisAfterFiller.insert(sjisAfterFiller.end(), fillerLines.begin(), fillerLines.end());
  sjisAfterFiller.push_back(sjis("ア"));
  const std::vector<Case> cases = {
      {"UTF-8", record + "\nB\n", TableEncoding::utf8, {sjis(record), "B"}},
      {"half-width katakana", "ｱｲ\r\n", TableEncoding::utf8, {sjis("ｱｲ")}},
      {"no Shift-JIS form", "Aé😀B\n", TableEncoding::utf8, {"A??B"}},
      {"byte-order mark dropped",
       "\xEF\xBB\xBF"
       "A\n",
       TableEncoding::utf8,
       {"A"}},
      {"only the mark at the start", "A\xEF\xBB\xBF\n", TableEncoding::utf8, {"A?"}},
      {"the table's text only, up to 0x1A", "あ\x1A\xFF", TableEncoding::utf8, {sjis("あ")}},
      {"UTF-8 after the first block", filler + "あ", TableEncoding::utf8, utf8AfterFiller},
      {"ASCII only", "ABC\n", TableEncoding::shiftJis, {"ABC"}},
      {"Shift-JIS", sjis(record) + "\r\n", TableEncoding::shiftJis, {sjis(record)}},
      {"Shift-JIS after UTF-8", "あ\n" + sjis("ア"), TableEncoding::shiftJis, {"あ", sjis("ア")}},
      {"Shift-JIS after the first block", "あ\n" + filler + sjis("ア"), TableEncoding::shiftJis, sjisAfterFiller},
      {"cut short at the end", "A\xE3\x81", TableEncoding::shiftJis, {"A\xE3\x81"}},
      {"overlong form", "\xC0\x80", TableEncoding::shiftJis, {"\xC0\x80"}},
      {"surrogate", "\xED\xA0\x80", TableEncoding::shiftJis, {"\xED\xA0\x80"}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", TableEncoding::shiftJis, {"\xF4\x90\x80\x80"}},
  };
  for (const Case& c : cases) {
    dir.write("TABLE", c.contents);
    EXPECT_EQ(reader.start(openForReading(dir / "TABLE")), c.encoding) << c.what;
    EXPECT_EQ(readAllLines(reader), c.lines) << c.what;
    reader.close();
  }
}

// The limit of a text holds for the converted line: three UTF-8 bytes of
// "あ" become two.
TEST_F(TableReaderTest, Utf8LineLimitCountsTheConvertedLine) {
  std::string fits;
  for (int i = 0; i < 16383; ++i) fits += "あ";  // 49149 bytes, 32766 once converted
  std::string tooLong = fits + "あ";             // 32768 once converted
  dir.write("TABLE", fits + "\n" + tooLong + "\n");
  ASSERT_EQ(reader.start(openForReading(dir / "TABLE")), TableEncoding::utf8);
  EXPECT_EQ(reader.readLine().size(), 32766);
  EXPECT_EQ(failureOf([&] { (void)reader.readLine(); }), "Illegal function call");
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
  // The start reads the file through once already.
  EXPECT_EQ(failureOf([&] {
              (void)reader.start(openForReading("/proc/self/mem"));
              (void)reader.atEnd();
            }),
            "Disk-media error");
}

}  // namespace
}  // namespace volra::linux_host

// Damaged tables: random bytes, a line too long for a text, NUL bytes, a
// table that is a directory or cannot be read (bytes that are not Shift-JIS
// are in host_names_e2e_test.cpp).  Each run ends with a clear message and an
// exit code, and no file is lost: every file of the directory is still there
// exactly once, under one name.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/bad_table_fixture.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/run_volra.h"
#include "tests/support/sjis.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

std::string failureEnd(const std::string& message) { return screenLines({"", message}); }

// ---- Random bytes -----------------------------------------------------------

// Bytes of the Mersenne Twister's output, the same on every platform.
std::string randomBytes(std::uint32_t seed, std::size_t n, bool withEndMark) {
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < n) {
    const char b = static_cast<char>(random() & 0xFF);
    if (b != '\x1a' || withEndMark) bytes += b;
  }
  return bytes;
}

struct RandomCase {
  const char* name;
  std::uint32_t seed;
  bool withEndMark;  // a 0x1A among the bytes ends the table early
};
void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

class RandomTable : public BadTable, public ::testing::WithParamInterface<RandomCase> {};

// Random bytes between two records: they are read as lines that fail the
// gate, the records around them still do their renames, and the run ends
// normally.  With 0x1A bytes left in, the table ends at the first of them,
// and the last record is never read.
TEST_P(RandomTable, EndsNormallyAndRenamesTheRecordsAroundIt) {
  const RandomCase& c = GetParam();
  const RunResult result = run(sjis(kFirstRecord) + "\r\n" + randomBytes(c.seed, 64 * 1024, c.withEndMark) + "\r\n" +
                               sjis(kLastRecord) + "\r\n");
  EXPECT_EQ(result.exitCode, 0);
  const auto where = expectNothingLost();
  EXPECT_EQ(where.at("first file\n"), "FIRST.LZH");
  EXPECT_EQ(where.at("last file\n"), c.withEndMark ? "X2A05123.457" : "LAST.LZH");
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTable,
                         ::testing::Values(RandomCase{"Seed1", 1, false}, RandomCase{"Seed2", 2, false},
                                           RandomCase{"Seed3", 3, false}, RandomCase{"Seed4WithEndMarks", 4, true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- A line too long for a text --------------------------------------------

struct LongLineCase {
  const char* name;
  std::string line;
  bool fails;  // "Illegal function call", exit 255, nothing after it renamed
};
void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.name; }

class LongLine : public BadTable, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LongLine, EndsTheRunOnlyBeyondTheLimitOfAText) {
  const LongLineCase& c = GetParam();
  const RunResult result = run(sjis(kFirstRecord) + "\r\n" + c.line + "\r\n" + sjis(kLastRecord) + "\r\n");
  const auto where = expectNothingLost();
  EXPECT_EQ(where.at("first file\n"), "FIRST.LZH");
  if (c.fails) {
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_TRUE(result.output.ends_with(sjis("conv. : X2A05123.456 → FIRST.LZH\r\n") + "\x07" +
                                        failureEnd("Illegal function call")))
        << result.output.substr(result.output.size() > 200 ? result.output.size() - 200 : 0);
    EXPECT_EQ(where.at("last file\n"), "X2A05123.457");
  } else {
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(where.at("last file\n"), "LAST.LZH");
  }
  EXPECT_EQ(dir_.read(kErrorLog), "");
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongLine,
                         ::testing::Values(LongLineCase{"LongestText", std::string(32767, 'A'), false},
                                           LongLineCase{"OneByteTooLong", std::string(32768, 'A'), true},
                                           LongLineCase{"FarTooLong", std::string(100000, 'A'), true},
                                           LongLineCase{"RecordLineTooLong",
                                                        "92/10/05 12:34:58 RECV LONG.LZH" + std::string(40000, ' '),
                                                        true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- NUL bytes --------------------------------------------------------------

TEST_F(BadTable, NulBytesAreDroppedFromTheLines) {
  using namespace std::string_literals;
  const RunResult result =
      run("\0\0\0"
          "92/10/05\0 12:34:56 RECV FIR\0ST.L\0ZH\0\r\n"s +
          std::string(100, '\0') + "\r\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(
      result.output,
      bannerScreen() + screenLines({"Tablefile : LOG.TXT", kFirstRecord, "conv. : X2A05123.456 → FIRST.LZH"}) + "\x07");
  EXPECT_EQ(expectNothingLost().at("first file\n"), "FIRST.LZH");
}

TEST_F(BadTable, TableOfNulBytesOnlyHasNoLines) {
  const RunResult result = run(std::string(70000, '\0'));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, bannerScreen() + screenLines({"Tablefile : LOG.TXT"}));
  expectNothingLost();
}

// ---- Tables that are no file to read ---------------------------------------

TEST_F(BadTable, TableThatIsADirectoryIsNotFound) {
  struct Case {
    std::string directory;
    std::vector<std::string> args;
  };
  for (const Case& c : {Case{"LOG.TXT", {"-N", "LOG.TXT"}}, Case{"MIXTURE", {"-N"}}}) {
    SCOPED_TRACE(c.directory);
    ASSERT_EQ(::mkdir((dir_ / c.directory).c_str(), 0755), 0);
    const RunResult result = runVolra(dir_.path(), c.args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, bannerScreen() + screenLines({"NOT FIND MIXTURE OR TABLE_FILE ."}) + usageScreen());
    EXPECT_FALSE(dir_.exists(kErrorLog));
    ::rmdir((dir_ / c.directory).c_str());
  }
  expectNothingLost();
}

TEST_F(BadTable, UnreadableTableEndsWithPermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file, so a table cannot be made unreadable";
  dir_.write("LOG.TXT", sjis(kFirstRecord) + "\r\n");
  ASSERT_EQ(::chmod((dir_ / "LOG.TXT").c_str(), 0), 0);
  const RunResult result = runVolra(dir_.path(), {"-N", "-M", "LOG.TXT"});
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(result.output, bannerScreen() + screenLines({"Tablefile : LOG.TXT"}) + failureEnd("Permission denied"));
  EXPECT_TRUE(dir_.exists("X2A05123.456"));
  ::chmod((dir_ / "LOG.TXT").c_str(), 0644);
  expectNothingLost();
}

}  // namespace
}  // namespace volra::testing

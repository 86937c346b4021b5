#include "platform/linux/linux_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sjis.h"

namespace volra::linux_host {
namespace {

using ::volra::testing::sjis;

CommandLine lineOf(std::vector<const char*> args) {
  args.insert(args.begin(), "volra");
  return linuxCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(LinuxCommandLineTest, ConvertsUtf8ArgumentsAndKeepsTheWordsAsTyped) {
  struct Case {
    std::vector<const char*> args;
    std::string tail;
    std::vector<std::string> sjisWords;  // each argument in Shift-JIS, not upper-cased
  };
  const std::vector<Case> cases = {
      {{}, "", {}},
      {{"-n", "table.txt"}, "-N TABLE.TXT", {"-n", "table.txt"}},
      // UTF-8 arguments become Shift-JIS; double-byte characters stay as they are
      {{"ｆｏｏ.txt"}, sjis("ｆｏｏ.TXT"), {sjis("ｆｏｏ.txt")}},
      {{"Ｂa"}, sjis("Ｂ") + "A", {sjis("Ｂa")}},  // the second byte of "Ｂ" is 0x61, "a"
      // an argument that is not UTF-8 is taken as its bytes
      {{"\x82\x61"
        "b"},
       "\x82\x61"
       "B",
       {"\x82\x61"
        "b"}},
      // the host's own words are kept too, and a path with a blank as one word
      {{"--dry-run", "/tmp/表 1.txt"}, sjis("/TMP/表 1.TXT"), {"--dry-run", sjis("/tmp/表 1.txt")}},
  };
  for (const Case& c : cases) {
    const CommandLine line = lineOf(c.args);
    EXPECT_EQ(line.tail.bytes(), c.tail) << "first argument '" << (c.args.empty() ? "" : c.args[0]) << "'";
    EXPECT_EQ(line.hostWords, std::vector<std::string>(c.args.begin(), c.args.end()));
    EXPECT_EQ(line.sjisWords, c.sjisWords);
  }
}

// The host's own words, whole and in lower case, stay out of the tail; every
// other spelling of them is an ordinary word.
TEST(LinuxCommandLineTest, HostWordsSetTheirFlags) {
  struct Case {
    std::vector<const char*> args;
    std::string tail;
    bool help, version, dryRun;
  };
  const std::vector<Case> cases = {
      {{"--help"}, "", true, false, false},
      {{"-N", "--version", "LOG.TXT"}, "-N LOG.TXT", false, true, false},
      {{"--dry-run", "-r", "log.txt"}, "-R LOG.TXT", false, false, true},
      {{"--version", "--help", "--dry-run"}, "", true, true, true},
      {{"--HELP", "--Version", "--dry-run=1", "-V", "--X"}, "--HELP --VERSION --DRY-RUN=1 -V --X", false, false, false},
      {{" --help"}, "--HELP", false, false, false},
  };
  for (const Case& c : cases) {
    const CommandLine line = lineOf(c.args);
    const std::string what = "first argument '" + std::string(c.args[0]) + "'";
    EXPECT_EQ(line.tail.bytes(), c.tail) << what;
    EXPECT_EQ(line.help, c.help) << what;
    EXPECT_EQ(line.version, c.version) << what;
    EXPECT_EQ(line.dryRun, c.dryRun) << what;
    EXPECT_EQ(line.hostWords.size(), c.args.size()) << what << ": all kept as typed";
  }
}

// Each word of the tail names the argument it came from, so that a table
// name can be taken as the host path the user typed.
TEST(LinuxCommandLineTest, TailWordsKnowTheirArguments) {
  struct Case {
    std::vector<const char*> args;
    std::vector<std::size_t> sources;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{"-n", "log.txt"}, {0, 1}},
      {{"--dry-run", "../dir/log.txt"}, {1}},
      {{"my table.txt", "-M"}, {0, 0, 1}},
      {{"", "  ", "log.txt", " "}, {2}},
      {{"  -n  ", "x"}, {0, 1}},
      // A lead byte at the end of an argument takes the blank after it, so
      // the next argument is part of its word.
      {{"\x82", "abc", "d"}, {0, 2}},
      // The tail ends at a CR: nothing after it is a word.
      {{"a\rb", "c"}, {0}},
  };
  for (const Case& c : cases) {
    const CommandLine line = lineOf(c.args);
    EXPECT_EQ(line.tailWordSources, c.sources) << "tail '" << line.tail.bytes() << "'";
  }
}

}  // namespace
}  // namespace volra::linux_host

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
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"-n", "table.txt"}, "-N TABLE.TXT"},
      // UTF-8 arguments become Shift-JIS; double-byte characters stay as they are
      {{"ｆｏｏ.txt"}, sjis("ｆｏｏ.TXT")},
      {{"Ｂa"}, sjis("Ｂ") + "A"},  // the second byte of "Ｂ" is 0x61, "a"
      // an argument that is not UTF-8 is taken as its bytes
      {{"\x82\x61" "b"}, "\x82\x61" "B"},
  };
  for (const Case& c : cases) {
    const CommandLine line = lineOf(c.args);
    EXPECT_EQ(line.tail.bytes(), c.tail) << "first argument '" << (c.args.empty() ? "" : c.args[0]) << "'";
    EXPECT_EQ(line.hostWords, std::vector<std::string>(c.args.begin(), c.args.end()));
  }
}

}  // namespace
}  // namespace volra::linux_host

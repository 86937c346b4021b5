#include "dos/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sjis.h"

namespace volra::dos {
namespace {

using ::volra::testing::sjis;

TEST(CommandTailTest, JoinsAndUpperCasesAsciiOnly) {
  struct Case {
    std::vector<std::string> words;  // Shift-JIS
    std::string tail;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"-n", "table.txt"}, "-N TABLE.TXT"},
      {{"", "", "mixture"}, "MIXTURE"},  // the blanks before the first word go
      {{" -r  x "}, "-R  X "},
      // double-byte characters stay as they are, full-width letters too
      {{sjis("ｆｏｏ.txt")}, sjis("ｆｏｏ.TXT")},
      {{sjis("Ｂa")}, sjis("Ｂ") + "A"},  // the second byte of "Ｂ" is 0x61, "a"
      {{"\x82\x61"
        "b"},
       "\x82\x61"
       "B"},
      // the tail ends at a CR or a NUL
      {{"ab\rcd", "ef"}, "AB"},
      {{std::string("ab\0cd", 5)}, "AB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commandTail(c.words).bytes(), c.tail) << "first word '" << (c.words.empty() ? "" : c.words[0]) << "'";
  }
}

}  // namespace
}  // namespace volra::dos

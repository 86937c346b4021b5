/*
 * Runs whole command lines through windowsCommandLine and compares the two forms it gives: the
 * tail in upper-case Shift-JIS and the words in UTF-8 as typed. A separate test looks at the
 * Shift-JIS words, which keep their case.
 */
#include "platform/windows/windows_command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace volra::windows_host {
namespace {

struct LineCase {
  const char* name;
  std::wstring commandLine;
  std::string tail;                    // Shift-JIS
  std::vector<std::string> hostWords;  // UTF-8
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class WideCommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(WideCommandLine, GivesTheTailAndTheWordsAsTyped) {
  const LineCase& c = GetParam();
  const CommandLine line = windowsCommandLine(c.commandLine.c_str());
  EXPECT_EQ(line.tail.bytes(), c.tail);
  EXPECT_EQ(line.hostWords, c.hostWords);
}

// In BackslashesBeforeAQuote the line reads a\\"b c" d: two backslashes before a quote give one,
// and the quote then opens a quoted part, so the first word is a\b c. Empty words stay in
// hostWords but add nothing to the tail, not even a blank. In SecondByteThatIsALetterStays the
// byte 61 ends the character 82 61 and is left alone, while the single "a" after it becomes "A".
INSTANTIATE_TEST_SUITE_P(
    Lines, WideCommandLine,
    ::testing::Values(
        LineCase{"EmptyLine", L"", "", {}}, LineCase{"ProgramOnly", L"volra.exe", "", {}},
        LineCase{"QuotedProgramWithBlanks", L"\"C:\\Program Files\\volra\\volra.exe\" -n", "-N", {"-n"}},
        LineCase{"OptionAndName", L"volra -n table.txt", "-N TABLE.TXT", {"-n", "table.txt"}},
        LineCase{"BlanksBetweenWordsBecomeOne", L"volra   /m\t log.txt  ", "/M LOG.TXT", {"/m", "log.txt"}},
        LineCase{"QuotesAreTakenAway", L"volra \"my table.log\" -r", "MY TABLE.LOG -R", {"my table.log", "-r"}},
        LineCase{"EmptyQuotedWordsStay", L"volra \"\" \"\" log.txt", "LOG.TXT", {"", "", "log.txt"}},
        LineCase{"BackslashesBeforeAQuote", L"volra a\\\\\"b c\" d", "A\\B C D", {"a\\b c", "d"}},
        LineCase{
            "JapaneseInShiftJis", L"volra \u8a8d\u8b58.log", "\x94\x46\x8e\xaf.LOG", {"\xe8\xaa\x8d\xe8\xad\x98.log"}},
        LineCase{"SecondByteThatIsALetterStays",
                 L"volra \uff22a",
                 "\x82\x61"
                 "A",
                 {"\xef\xbc\xa2"
                  "a"}},
        LineCase{"CharacterWithoutShiftJisIsSubstituted", L"volra caf\u00e9.log", "CAF\x1a.LOG", {"caf\xc3\xa9.log"}},
        LineCase{"EmojiIsOneSubstitute",
                 L"volra a\U0001F600b",
                 "A\x1a"
                 "B",
                 {"a\xf0\x9f\x98\x80"
                  "b"}}),
    [](const ::testing::TestParamInfo<LineCase>& testCase) { return std::string(testCase.param.name); });

// Each word in Shift-JIS as typed, not upper-cased: what the Tablefile line
// shows of a table named by its path.
TEST(WideCommandLineWords, KeepsEachWordInShiftJis) {
  // U+8868 is 95 5C in Shift-JIS, so its second byte equals a backslash and must come through
  // unchanged. The flag --dry-run is still listed among these words.
  const CommandLine line = windowsCommandLine(L"volra --dry-run \"C:\\\u8868 1.txt\" caf\u00e9.log");
  EXPECT_EQ(line.sjisWords, (std::vector<std::string>{"--dry-run", "C:\\\x95\x5c 1.txt", "caf\x1a.log"}));
}

}  // namespace
}  // namespace volra::windows_host

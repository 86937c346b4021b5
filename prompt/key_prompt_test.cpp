/*
 * Runs the prompt code against a fake console, which is given keys beforehand and records what is
 * written. The quit dialogue is tried with a table of keys, comparing the whole output and whether
 * RunEnd is thrown. KeyPrompt is then called directly, with a key and without one.
 */
#include "prompt/key_prompt.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/fakes.h"
#include "tests/support/sjis.h"
#include "text/run_stop.h"

namespace volra::testing {
namespace {

// The leading CR LF comes from QuitDialogue's empty writeLine, the final \x1d from KeyPrompt.
constexpr char kQuitPrompt[] = "\r\nQuit ?( Y/N ) :Y\x1d";

struct QuitCase {
  const char* name;
  std::string key;
  bool quits;
  std::string screenAfterPrompt;  // what follows the prompt and its cursor-left
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitDialogueTest : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitDialogueTest, AnswersAreTakenExactly) {
  const QuitCase& c = GetParam();
  FakeConsole console;
  console.keys.push_back(SjisText(c.key));
  if (c.quits) {
    EXPECT_THROW(QuitDialogue(console), RunEnd);
  } else {
    EXPECT_NO_THROW(QuitDialogue(console));
  }
  EXPECT_EQ(console.output, kQuitPrompt + c.screenAfterPrompt);
  // Another key must not be asked for after an unrecognised answer.
  EXPECT_EQ(console.keysRead, 1);
}

// "Y" is echoed, then come the beep and a line end; Enter (13) is not above 32, so only the beep
// follows.
INSTANTIATE_TEST_SUITE_P(
    Keys, QuitDialogueTest,
    ::testing::Values(QuitCase{"UpperY", "Y", true, "Y\x07\r\n"}, QuitCase{"Enter", "\r", true, "\x07"},
                      QuitCase{"UpperN", "N", false, "N\r\n"}, QuitCase{"LowerYIsAnyOtherKey", "y", false, "y\r\n"},
                      QuitCase{"CtrlCIsNotEchoed", "\x03", false, "\r\n"},
                      QuitCase{"EscapeIsNotEchoed", "\x1b", false, "\r\n"},
                      QuitCase{"BlankIsNotEchoed", " ", false, "\r\n"},
                      QuitCase{"DoubleByteIsEchoed", sjis("あ"), false, sjis("あ") + "\r\n"},
                      QuitCase{"HalfWidthKatakanaIsEchoed", "\xb1", false, "\xb1\r\n"}),
    [](const ::testing::TestParamInfo<QuitCase>& testCase) { return std::string(testCase.param.name); });

TEST(KeyPromptTest, ReturnsTheKeyAndLeavesTheCursorOnTheDefault) {
  FakeConsole console;
  console.keys.push_back(SjisText("n"));
  EXPECT_EQ(KeyPrompt(console, "Rename ?( Y/N/ESC ) :Y"), SjisText("n"));
  EXPECT_EQ(console.output, "Rename ?( Y/N/ESC ) :Y\x1dn");
}

TEST(KeyPromptTest, ReadingPastTheEndOfInputFails) {
  FakeConsole console;
  // No key is queued, so the read throws RunFailure, which KeyPrompt must let through.
  try {
    (void)KeyPrompt(console, "Quit ?( Y/N ) :Y");
    FAIL() << "expected the run to fail";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.message, "Input past end of file");
  }
}

}  // namespace
}  // namespace volra::testing

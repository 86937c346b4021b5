/*
 * Checks the test-only text operations against three tables, split by what a call ends in: a text,
 * a number or a stopped run. A row holds its call as a function, and the call is made only when
 * the row's test runs, so a failure or a throw belongs to that named test. Expected texts are
 * compared as CP932 bytes, which shows a character cut in half or a position counted in characters
 * instead of bytes.
 */
#include "tests/support/text_extras.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/support/failure.h"
#include "tests/support/sjis.h"
#include "text/run_stop.h"

namespace volra::testing {
namespace {

// Byte patterns that sjis() cannot spell.
const std::string kLoneLead = "\x82";
const std::string kFullBlank = "\x81\x40";  // "　"

using ::volra::testing::expectIllegalFunctionCall;

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique
// within a suite, so a new row needs a name of that form.
std::string caseName(const char* name) { return name; }

// One row for an operation that gives a text. The call is stored, not its result, so the table can
// be built without running the operation under test.
struct TextCase {
  const char* name;
  std::function<SjisText()> call;
  std::string expected;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing row would be shown as a dump of the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextExtrasTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextExtrasTextTest, Gives) { EXPECT_EQ(GetParam().call().bytes(), GetParam().expected); }

// The expected column is computed while the file's globals are initialized, top to bottom, so
// kLoneLead has to stand above this table, and a text that sjis() cannot convert aborts the
// program at that point. In ByteLeftWhole_DropsStraddler, A takes byte 1 and three double-byte
// characters take bytes 2 to 7; the next would need bytes 8 and 9, so a limit of 8 gives 7 bytes.
const TextCase kTextCases[] = {
    // byteLeftWhole: whole characters only, so a double-byte character across
    // the limit is left out.
    {"ByteLeftWhole_Ascii", [] { return byteLeftWhole("ABCDEFGHI", 8); }, "ABCDEFGH"},
    {"ByteLeftWhole_EndsOnBoundary", [] { return byteLeftWhole(sjis("ABＣＤＥＦ"), 8); }, sjis("ABＣＤＥ")},
    {"ByteLeftWhole_DropsStraddler", [] { return byteLeftWhole(sjis("AＢＣＤＥ"), 8); }, sjis("AＢＣＤ")},
    {"ByteLeftWhole_FirstCharacterTooLong", [] { return byteLeftWhole(sjis("Ａ"), 1); }, ""},
    {"ByteLeftWhole_HalfWidthIsOneByte", [] { return byteLeftWhole(sjis("ｱｲＡ"), 3); }, sjis("ｱｲ")},
    {"ByteLeftWhole_LoneLeadIsOneByte", [] { return byteLeftWhole("AB" + kLoneLead, 3); }, "AB" + kLoneLead},
    {"ByteLeftWhole_PastEnd", [] { return byteLeftWhole(sjis("ＡＢ"), 9); }, sjis("ＡＢ")},
    {"ByteLeftWhole_AsciiShorter", [] { return byteLeftWhole("ABC", 8); }, "ABC"},
    {"ByteLeftWhole_DoubleByteJustPastTheCount", [] { return byteLeftWhole(sjis("ABCDEFGHＩ"), 8); }, "ABCDEFGH"},
    {"ByteLeftWhole_DoubleByteAcrossTheCount", [] { return byteLeftWhole(sjis("ABCDEFGＨ"), 8); }, "ABCDEFG"},
    // byteRight
    {"ByteRight_Zero", [] { return byteRight("ABC", 0); }, ""},
    {"ByteRight_Two", [] { return byteRight("ABC", 2); }, "BC"},
    {"ByteRight_PastEnd", [] { return byteRight("ABC", 9); }, "ABC"},
    {"ByteRight_PadWithZeros", [] { return byteRight("0007", 3); }, "007"},
    {"ByteRight_TakesTrailByte", [] { return byteRight(sjis("AＢ"), 1); }, "\x61"},
    // trimLeft
    {"TrimLeft_Blanks", [] { return trimLeft("  AB "); }, "AB "},
    {"TrimLeft_BothKinds", [] { return trimLeft(kFullBlank + " " + kFullBlank + "A B"); }, "A B"},
    {"TrimLeft_AllBlank", [] { return trimLeft(" " + kFullBlank); }, ""},
    {"TrimLeft_Nothing", [] { return trimLeft(sjis("ＡＢ")); }, sjis("ＡＢ")},
    {"TrimLeft_HalfOfFullBlankIsNotBlank",
     [] {
       // The literal is in two pieces because A is also a hexadecimal digit: written together, the
       // escape would swallow it.
       return trimLeft(
           "\x81"
           "A");
     },
     "\x81"
     "A"},
    {"TrimLeft_Empty", [] { return trimLeft(""); }, ""},
};

// Without this the TEST_P body has no rows to run. The full test name joins prefix, suite and row,
// as in TextExtras/TextExtrasTextTest.Gives/ByteRight_Zero.
INSTANTIATE_TEST_SUITE_P(TextExtras, TextExtrasTextTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& testCase) { return caseName(testCase.param.name); });

struct NumberCase {
  const char* name;
  std::function<int()> call;
  int expected;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class TextExtrasNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TextExtrasNumberTest, Gives) { EXPECT_EQ(GetParam().call(), GetParam().expected); }

// Positions are 1-based, and 0 stands for not found. In ByteFind_FromStart the search begins at
// the B, byte 3, and meets the second dot at byte 4. A start of 4 on the three bytes of ABC lies
// past the end and gives 0 even for an empty find, while a start of 3 still gives 3.
const NumberCase kNumberCases[] = {
    // byteFind
    {"ByteFind_Found", [] { return byteFind("FOO.LZH", "."); }, 4},
    {"ByteFind_AfterDoubleByte", [] { return byteFind(sjis("ＡＢ.LZH"), "."); }, 5},
    {"ByteFind_FirstOfSeveral", [] { return byteFind("A.B.C", "."); }, 2},
    {"ByteFind_FromStart", [] { return byteFind("A.B.C", ".", 3); }, 4},
    {"ByteFind_StartOnMatch", [] { return byteFind("A.B.C", ".", 4); }, 4},
    {"ByteFind_NotFound", [] { return byteFind("FOO", "."); }, 0},
    {"ByteFind_NotAfterStart", [] { return byteFind("A.B", ".", 3); }, 0},
    {"ByteFind_Longer", [] { return byteFind("XX|00|88|89", "|88|"); }, 6},
    {"ByteFind_FindLongerThanText", [] { return byteFind("AB", "ABC"); }, 0},
    {"ByteFind_MatchAtEnd", [] { return byteFind("ABC", "BC"); }, 2},
    {"ByteFind_StartPastEnd", [] { return byteFind("ABC", "C", 4); }, 0},
    {"ByteFind_EmptyFind", [] { return byteFind("ABC", ""); }, 1},
    {"ByteFind_EmptyFindAtStart", [] { return byteFind("ABC", "", 3); }, 3},
    {"ByteFind_EmptyFindPastEnd", [] { return byteFind("ABC", "", 4); }, 0},
    {"ByteFind_EmptyText", [] { return byteFind("", ""); }, 0},
    {"ByteFind_EmptyTextNonEmptyFind", [] { return byteFind("", "A"); }, 0},
    // Byte-wise search sees the "\" inside "ソ".
    {"ByteFind_MatchesTrailByte", [] { return byteFind(sjis("ソA\\"), "\\"); }, 2},
};

INSTANTIATE_TEST_SUITE_P(TextExtras, TextExtrasNumberTest, ::testing::ValuesIn(kNumberCases),
                         [](const auto& testCase) { return caseName(testCase.param.name); });

// A row without an expected value, as its call must not return normally.
struct ErrorCase {
  const char* name;
  std::function<void()> call;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class TextExtrasIllegalCallTest : public ::testing::TestWithParam<ErrorCase> {};

// The function itself is handed over, not its result, so nothing is thrown before the helper has
// control.
TEST_P(TextExtrasIllegalCallTest, EndsTheRun) { expectIllegalFunctionCall(GetParam().call); }

// Negative counts must be refused before the conversion to an unsigned size, where -1 would become
// a huge count and give the whole text. ByteFind_StartZeroOnEmpty fixes the order of checks in
// byteFind: a bad start is an error even on an empty text, which otherwise gives 0.
const ErrorCase kErrorCases[] = {
    {"ByteRight_NegativeCount", [] { (void)byteRight("ABC", -1); }},
    {"ByteLeftWhole_NegativeCount", [] { (void)byteLeftWhole("ABC", -1); }},
    {"ByteFind_StartZero", [] { (void)byteFind("ABC", "A", 0); }},
    {"ByteFind_StartZeroOnEmpty", [] { (void)byteFind("", "", 0); }},
};

INSTANTIATE_TEST_SUITE_P(TextExtras, TextExtrasIllegalCallTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& testCase) { return caseName(testCase.param.name); });

// At the length limit byteFind still counts from the first byte.
TEST(TextExtrasLongTest, FindsAtTheLimit) {
  std::string bytes;
  // Each Ａ is 0x82 0x60, and neither byte equals the dot, so the search cannot stop early: 16383
  // characters fill 32766 bytes.
  for (int i = 0; i < 16383; ++i) bytes += sjis("Ａ");
  bytes += ".";  // byte 32767, character 16384
  const SjisText text(bytes);
  EXPECT_EQ(byteFind(text, "."), 32767);
}

}  // namespace
}  // namespace volra::testing

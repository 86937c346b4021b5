#include "text/sjis_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "tests/support/failure.h"
#include "tests/support/sjis.h"
#include "text/run_stop.h"

namespace volra {
namespace {

using testing::sjis;

// Byte patterns that sjis() cannot spell.  "ソ" is 0x83 0x5C: its second byte
// looks like "\".
const std::string kLoneLead = "\x82";
const std::string kFullBlank = "\x81\x40";  // "　"

using ::volra::testing::expectIllegalFunctionCall;

std::string caseName(const char* name) { return name; }

// ---- Length limit ---------------------------------------------------------

TEST(SjisTextLimitTest, HoldsUpTo32767Bytes) {
  // Bytes taken over from a temporary string and bytes copied are held to the
  // same limit.
  const SjisText full(std::string(SjisText::kMaxBytes, 'A'));
  EXPECT_EQ(full.size(), 32767);
  expectIllegalFunctionCall([] { SjisText tooLong(std::string(SjisText::kMaxBytes + 1, 'A')); });
  const std::string tooLongBytes(SjisText::kMaxBytes + 1, 'A');
  expectIllegalFunctionCall([&] { SjisText tooLong(tooLongBytes); });
  expectIllegalFunctionCall([&] { SjisText tooLong{std::string_view(tooLongBytes)}; });
}

TEST(SjisTextLimitTest, JoiningPastTheLimitFails) {
  const SjisText half(std::string(16384, 'A'));
  const SjisText rest(std::string(16383, 'B'));
  EXPECT_EQ((half + rest).size(), 32767);

  EXPECT_EQ((SjisText(half) + rest).size(), 32767);

  const SjisText oneMore(std::string(16384, 'B'));
  expectIllegalFunctionCall([&] { (void)(half + oneMore); });
  expectIllegalFunctionCall([&] { (void)(SjisText(half) + oneMore); });
  SjisText target = half;
  expectIllegalFunctionCall([&] { target += oneMore; });
  EXPECT_EQ(target, half) << "a failed append leaves the text as it was";
}

TEST(SjisTextLimitTest, AppendJoinsInOrder) {
  SjisText text = "AB";
  text += sjis("ＣＤ");
  EXPECT_EQ(text.bytes(), sjis("ABＣＤ"));
  EXPECT_EQ((SjisText("X") + "").bytes(), "X");
  EXPECT_EQ((SjisText() + "").bytes(), "");
  // A temporary on the left is appended to, also when the result outgrows it.
  const SjisText longer(std::string(100, 'L'));
  // The expected bytes appended in turn: GCC 12 warns wrongly of a literal
  // joined to a temporary string.
  EXPECT_EQ((SjisText("A") + longer + "B" + sjis("Ｃ")).bytes(),
            std::string("A").append(100, 'L').append("B").append(sjis("Ｃ")));
  EXPECT_EQ((text + text).bytes(), sjis("ABＣＤABＣＤ"));
}

// ---- Operations that give a text ------------------------------------------

struct TextCase {
  const char* name;
  std::function<SjisText()> call;
  std::string expected;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextResultTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextResultTest, Gives) { EXPECT_EQ(GetParam().call().bytes(), GetParam().expected); }

const TextCase kTextCases[] = {
    // byteLeft: counts bytes, so it can split a double-byte character.
    {"ByteLeft_Zero", [] { return byteLeft("ABC", 0); }, ""},
    {"ByteLeft_Two", [] { return byteLeft("ABC", 2); }, "AB"},
    {"ByteLeft_PastEnd", [] { return byteLeft("ABC", 5); }, "ABC"},
    {"ByteLeft_Empty", [] { return byteLeft("", 3); }, ""},
    {"ByteLeft_SplitsDoubleByte", [] { return byteLeft(sjis("ＡＢ"), 3); }, "\x82\x60\x82"},
    // byteMid
    {"ByteMid_Inside", [] { return byteMid("ABCD", 2, 2); }, "BC"},
    {"ByteMid_RestWithMaxLength", [] { return byteMid("ABCD", 3, 32767); }, "CD"},
    {"ByteMid_ZeroLength", [] { return byteMid("ABCD", 2, 0); }, ""},
    {"ByteMid_StartAtLastByte", [] { return byteMid("ABCD", 4, 2); }, "D"},
    {"ByteMid_StartPastEnd", [] { return byteMid("ABCD", 5, 1); }, ""},
    {"ByteMid_StartsOnTrailByte", [] { return byteMid(sjis("ＡＢ"), 2, 2); }, "\x60\x82"},
    // charMid: counts characters.
    {"CharMid_Ascii", [] { return charMid("ABCDE", 2, 3); }, "BCD"},
    {"CharMid_DoubleByte", [] { return charMid(sjis("ＡＢ.LZH"), 2, 2); }, sjis("Ｂ.")},
    {"CharMid_Mixed", [] { return charMid(sjis("aＡｱＢb"), 2, 3); }, sjis("ＡｱＢ")},
    {"CharMid_ClipsAtEnd", [] { return charMid(sjis("ＡＢ"), 2, 5); }, sjis("Ｂ")},
    {"CharMid_NegativeLengthGivesRest", [] { return charMid(sjis("ＦＯＯ.LZH"), 3, -1); }, sjis("Ｏ.LZH")},
    {"CharMid_ZeroLength", [] { return charMid("ABC", 2, 0); }, ""},
    {"CharMid_StartPastEnd", [] { return charMid(sjis("ＡＢ"), 3, 1); }, ""},
    {"CharMid_NegativeStart", [] { return charMid("ABC", -1, 2); }, ""},
    {"CharMid_Empty", [] { return charMid("", 1, 1); }, ""},
    {"CharMid_LoneLeadIsOneCharacter", [] { return charMid("A" + kLoneLead, 2, 1); }, kLoneLead},
    {"CharMid_LoneLeadWithRest", [] { return charMid("A" + kLoneLead, 1, 5); }, "A" + kLoneLead},
    // A text that starts with a trail-byte value is still read from its first
    // byte: 0x82 0x82 is one character, and the 0x60 after it another.
    {"CharMid_NoResync", [] { return charMid("\x82\x82\x60", 2, 1); }, "\x60"},
    {"CharMid_YenLookalikeTrail", [] { return charMid(sjis("ソ\\"), 2, 1); }, "\\"},
    // toUpper
    {"ToUpper_Ascii", [] { return toUpper("abc.lzh"); }, "ABC.LZH"},
    {"ToUpper_AsciiNeighbours", [] { return toUpper("`az{@AZ["); }, "`AZ{@AZ["},
    {"ToUpper_FullWidth", [] { return toUpper(sjis("ｆｏｏ.lzh")); }, sjis("ＦＯＯ.LZH")},
    {"ToUpper_FullWidth_FirstAndLast", [] { return toUpper(sjis("ａｚ")); }, sjis("ＡＺ")},
    {"ToUpper_FullWidth_OutsideRange", [] { return toUpper("\x82\x80\x82\x9B"); }, "\x82\x80\x82\x9B"},
    {"ToUpper_TrailByteLooksLikeLetter", [] { return toUpper("\x83\x61\x82\x7A"); }, "\x83\x61\x82\x7A"},
    {"ToUpper_OtherLeadWithLetterTrail", [] { return toUpper("\x83\x81"); }, "\x83\x81"},
    {"ToUpper_Katakana", [] { return toUpper(sjis("ｱｲｳアイウ")); }, sjis("ｱｲｳアイウ")},
    // 0x83 0x82 is one character and the 0x81 after it a lone lead byte, so
    // the 0x82 0x81 across them is no ａ.
    {"ToUpper_NoResync", [] { return toUpper("\x83\x82\x81"); }, "\x83\x82\x81"},
    {"ToUpper_FullWidthAfterFullWidth", [] { return toUpper("\x82\x82\x82\x81"); }, "\x82\x61\x82\x60"},
    {"ToUpper_LoneLeadKept", [] { return toUpper("ab" + kLoneLead); }, "AB" + kLoneLead},
    // Texts of eight bytes and more, which are taken eight ASCII bytes at a
    // time: every byte next to a-z stays, and characters of two bytes may
    // start on any byte, also the last of eight.
    {"ToUpper_LongAscii", [] { return toUpper("abcdefghijklmnopqrstuvwxyz`{@[ 0123.lzh\x7F"); },
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ`{@[ 0123.LZH\x7F"},
    {"ToUpper_FullWidthAcrossEightBytes", [] { return toUpper("abcdefg\x82\x81hijklmnop"); },
     "ABCDEFG\x82\x60HIJKLMNOP"},
    {"ToUpper_TrailLetterAcrossEightBytes",
     [] {
       return toUpper(
           "abcdefg\x83\x61"
           "bcdefghi");
     },
     "ABCDEFG\x83\x61"
     "BCDEFGHI"},
    {"ToUpper_TrailLetterOpensEightBytes", [] { return toUpper("\x83\x61" + std::string(8, 'a')); },
     "\x83\x61" + std::string(8, 'A')},
    {"ToUpper_LongFullWidth", [] { return toUpper(sjis("ａｂｃｄｅｆｇｈｉ")); }, sjis("ＡＢＣＤＥＦＧＨＩ")},
    {"ToUpper_KatakanaAmongEight", [] { return toUpper(sjis("ｱbcdefghｲjklmnopq")); }, sjis("ｱBCDEFGHｲJKLMNOPQ")},
    {"ToUpper_LoneLeadAfterEightBytes", [] { return toUpper("abcdefghij" + kLoneLead); }, "ABCDEFGHIJ" + kLoneLead},
    {"ToUpper_LoneLeadAsNinthByte", [] { return toUpper("abcdefgh" + kLoneLead); }, "ABCDEFGH" + kLoneLead},
    {"ToUpper_Empty", [] { return toUpper(""); }, ""},
    // The last bytes are taken as the text's last eight, over bytes done
    // before: a second byte among those is no letter.
    {"ToUpper_TrailLetterBeforeTheLastEight", [] { return toUpper("abcdefgh\x83\x61zz"); }, "ABCDEFGH\x83\x61ZZ"},
    {"ToUpper_FullWidthBeforeTheLastEight", [] { return toUpper("abcdefg\x82\x81zzzz"); }, "ABCDEFG\x82\x60ZZZZ"},
    {"ToUpper_TrailLetterOpensTheLastEight", [] { return toUpper("abcdefgh\x83\x61zzzzzzz"); },
     "ABCDEFGH\x83\x61ZZZZZZZ"},
    // trimRight
    {"TrimRight_BothKinds", [] { return trimRight(sjis("ABC　 ")); }, "ABC"},
    {"TrimRight_Mixed", [] { return trimRight(" A" + kFullBlank + "B " + kFullBlank + " " + kFullBlank); },
     " A" + kFullBlank + "B"},
    {"TrimRight_AllBlank", [] { return trimRight("  " + kFullBlank); }, ""},
    {"TrimRight_Nothing", [] { return trimRight(sjis("ＡＢ")); }, sjis("ＡＢ")},
    {"TrimRight_LoneLeadDropped", [] { return trimRight("ABC" + kLoneLead); }, "ABC"},
    {"TrimRight_LoneLeadDroppedWithBlanks", [] { return trimRight("ABC " + kFullBlank + " " + kLoneLead); }, "ABC"},
    // "ａ@": the bytes 0x81 0x40 at the end are not a full-width blank.
    {"TrimRight_FullBlankLookalike", [] { return trimRight("\x82\x81\x40"); }, "\x82\x81\x40"},
    // A lead byte takes even a blank as its second byte.
    {"TrimRight_BlankAsTrailByte", [] { return trimRight("A\x82 "); }, "A\x82 "},
    {"TrimRight_Empty", [] { return trimRight(""); }, ""},
};

INSTANTIATE_TEST_SUITE_P(SjisText, TextResultTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& testCase) { return caseName(testCase.param.name); });

// ---- Operations that give a number ------------------------------------------

struct NumberCase {
  const char* name;
  std::function<int()> call;
  int expected;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumberResultTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberResultTest, Gives) { EXPECT_EQ(GetParam().call(), GetParam().expected); }

const NumberCase kNumberCases[] = {
    // Lengths
    {"CharLength_Ascii", [] { return charLength("FOO.LZH"); }, 7},
    {"CharLength_DoubleByte", [] { return charLength(sjis("ＡＢ.LZH")); }, 6},
    {"CharLength_HalfWidthKatakana", [] { return charLength(sjis("ｱｲｳ")); }, 3},
    {"CharLength_Empty", [] { return charLength(""); }, 0},
    {"CharLength_LoneLeadNotCounted", [] { return charLength("AB" + kLoneLead); }, 2},
    {"CharLength_OnlyLoneLead", [] { return charLength(kLoneLead); }, 0},
    {"CharLength_NoResync", [] { return charLength("\x60\x82\x82\x60"); }, 3},
    {"CharLength_LeadTakesAnyByte", [] { return charLength("\x82 \x82."); }, 2},
    // charFind
    {"CharFind_AfterDoubleByte", [] { return charFind(sjis("ＡＢ.LZH"), "."); }, 3},
    {"CharFind_DoubleByteFind", [] { return charFind(sjis("ＡＢＣＢ"), sjis("Ｂ")); }, 2},
    {"CharFind_FromStart", [] { return charFind(sjis("ＡＢＣＢ"), sjis("Ｂ"), 3); }, 4},
    {"CharFind_StartOnMatch", [] { return charFind(sjis("ＡＢＣＢ"), sjis("Ｂ"), 4); }, 4},
    {"CharFind_NotFound", [] { return charFind(sjis("ＡＢ"), "."); }, 0},
    {"CharFind_NotAfterStart", [] { return charFind("A.B", ".", 3); }, 0},
    {"CharFind_StartPastEnd", [] { return charFind("ABC", "C", 4); }, 0},
    {"CharFind_ExtensionList", [] { return charFind("LZH EXE COM BAT", "COM"); }, 9},
    {"CharFind_InsideAnEntry", [] { return charFind("LZH EXE COM BAT", "H E"); }, 3},
    {"CharFind_FindLongerThanText", [] { return charFind("AB", "ABC"); }, 0},
    {"CharFind_MatchAtEnd", [] { return charFind(sjis("ＡＢＣ"), sjis("ＢＣ")); }, 2},
    // The "\" inside "ソ" is no character of its own.
    {"CharFind_SkipsTrailByte", [] { return charFind(sjis("ソA\\"), "\\"); }, 3},
    {"CharFind_SkipsTrailByteOnly", [] { return charFind(sjis("表ソ"), "\\"); }, 0},
    // 0x82 0x82 is one character, so the 0x82 0x60 at byte 2 is no match.
    {"CharFind_NoResync", [] { return charFind("\x82\x82\x60", "\x82\x60"); }, 0},
    {"CharFind_NoResyncMatchLater", [] { return charFind("\x82\x82\x60\x82\x60", "\x82\x60"); }, 3},
    // A find ending in a lone lead byte would end inside "Ａ".
    {"CharFind_FindEndsInsideCharacter", [] { return charFind(sjis("AＡ"), "A" + kLoneLead); }, 0},
    {"CharFind_LoneLeadAtEndOfBoth", [] { return charFind("AB" + kLoneLead, "B" + kLoneLead); }, 2},
    {"CharFind_EmptyFind", [] { return charFind("ABC", ""); }, 1},
    {"CharFind_EmptyFindGivesStart", [] { return charFind(sjis("ＡＢ"), "", 2); }, 2},
    {"CharFind_EmptyFindStartZero", [] { return charFind("ABC", "", 0); }, 0},
    {"CharFind_EmptyText", [] { return charFind("", ""); }, 0},
    {"CharFind_EmptyTextNonEmptyFind", [] { return charFind("", "A"); }, 0},
    {"CharFind_StartZero", [] { return charFind("ABC", "A", 0); }, 0},
    {"CharFind_NegativeStart", [] { return charFind("ABC", "A", -2); }, 0},
};

INSTANTIATE_TEST_SUITE_P(SjisText, NumberResultTest, ::testing::ValuesIn(kNumberCases),
                         [](const auto& testCase) { return caseName(testCase.param.name); });

// ---- Errors --------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  std::function<void()> call;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class IllegalCallTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(IllegalCallTest, EndsTheRun) { expectIllegalFunctionCall(GetParam().call); }

const ErrorCase kErrorCases[] = {
    {"ByteLeft_NegativeCount", [] { (void)byteLeft("ABC", -1); }},
    {"ByteMid_StartZero", [] { (void)byteMid("ABC", 0, 1); }},
    {"ByteMid_NegativeStart", [] { (void)byteMid("ABC", -1, 1); }},
    {"ByteMid_NegativeLength", [] { (void)byteMid("ABC", 1, -1); }},
    {"ByteMid_NegativeLengthPastEnd", [] { (void)byteMid("ABC", 9, -1); }},
    {"CharMid_StartZero", [] { (void)charMid("ABC", 0, 1); }},
    {"CharMid_StartZeroOnEmpty", [] { (void)charMid("", 0, -1); }},
};

INSTANTIATE_TEST_SUITE_P(SjisText, IllegalCallTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& testCase) { return caseName(testCase.param.name); });

// toUpperInto gives what toUpper gives, in a text used again and again: after
// a longer text, after a shorter one, and into the text itself.
TEST(SjisTextUpperTest, IntoATextUsedAgainGivesWhatToUpperGives) {
  const SjisText texts[] = {std::string(40, 'a') + sjis("ａ"), "ab", "",
                            sjis("xyzｆｏｏ.lzh") +
                                "\x83\x61"
                                "aaaa" +
                                kLoneLead,
                            "abcdefghi"};
  SjisText out("unrelated");
  for (const SjisText& text : texts) {
    toUpperInto(text, out);
    EXPECT_EQ(out, toUpper(text)) << text.bytes();
    SjisText self = text;
    toUpperInto(self, self);
    EXPECT_EQ(self, toUpper(text)) << text.bytes();
  }
}

// ---- Long texts ----------------------------------------------------------------

// The operations step through the whole text; at the length limit they still
// count from the first byte and keep every byte.
TEST(SjisTextLongTest, CountsAndCutsAtTheLimit) {
  std::string bytes;
  for (int i = 0; i < 16383; ++i) bytes += sjis("Ａ");
  bytes += ".";  // byte 32767, character 16384
  const SjisText text(bytes);
  EXPECT_EQ(charLength(text), 16384);
  EXPECT_EQ(charFind(text, "."), 16384);
  EXPECT_EQ(charMid(text, 16383, 2).bytes(), sjis("Ａ."));
  EXPECT_EQ(byteMid(text, 32766, 32767).bytes(), "\x60.");
  EXPECT_EQ(toUpper(text), text);
  EXPECT_EQ(trimRight(text), text);
}

}  // namespace
}  // namespace volra

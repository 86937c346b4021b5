#include "text/word_splitter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/sjis.h"

namespace volra {
namespace {

using testing::sjis;

// The words of `text` as the program takes them: the first call with the text,
// then calls with the empty text until an empty word comes back (the empty
// word is the last element).  Gives up after `limit` words.
std::vector<std::string> splitAll(WordSplitter& splitter, const std::string& text, const std::string& delimiter = " ",
                                  int limit = 20) {
  std::vector<std::string> words;
  std::string word = splitter.nextWord(text, delimiter).bytes();
  words.push_back(word);
  while (!word.empty() && static_cast<int>(words.size()) < limit) {
    word = splitter.nextWord("", delimiter).bytes();
    words.push_back(word);
  }
  return words;
}

struct SplitCase {
  const char* name;
  std::string text;
  std::string delimiter;
  std::vector<std::string> words;  // ends with the empty word
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class NextWordTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(NextWordTest, SplitsInto) {
  WordSplitter splitter;
  EXPECT_EQ(splitAll(splitter, GetParam().text, GetParam().delimiter), GetParam().words);
}

const SplitCase kSplitCases[] = {
    {"SkipsLeadingAndRepeatedBlanks", "  AB  CD ", " ", {"AB", "CD", ""}},
    {"LastWordWithoutBlank", "AB CD", " ", {"AB", "CD", ""}},
    {"OneWord", "FOO.LZH", " ", {"FOO.LZH", ""}},
    {"OneCharacterWords", "A B C", " ", {"A", "B", "C", ""}},
    {"OnlyBlanks", "   ", " ", {""}},
    {"Record", "92/10/05 12:34:56 RECV FOO.LZH", " ", {"92/10/05", "12:34:56", "RECV", "FOO.LZH", ""}},
    {"FullWidthBlankIsNoDelimiter", sjis("AB　CD"), " ", {sjis("AB　CD"), ""}},
    {"DoubleByteWords", sjis("ＡＢ ｱｲ ソ\\"), " ", {sjis("ＡＢ"), sjis("ｱｲ"), sjis("ソ\\"), ""}},
    // A lead byte takes the blank after it as its second byte.
    {"BlankAsTrailByte", "A\x82 B C", " ", {"A\x82 B", "C", ""}},
    {"LoneLeadKeptInLastWord", "AB C\x82", " ", {"AB", "C\x82", ""}},
    {"LoneLeadAloneAsLastWord", "AB \x82", " ", {"AB", "\x82", ""}},
    {"OtherDelimiter", "A,,B, C", ",", {"A", "B", " C", ""}},
    {"FullWidthDelimiter", sjis("A　Ｂ　　C"), sjis("　"), {"A", sjis("Ｂ"), "C", ""}},
    // The delimiter is compared character by character: the 0x81 0x40 across
    // "ａ@" is no full-width blank.
    {"FullWidthDelimiterLookalike",
     "\x82\x81\x40"
     "A",
     sjis("　"),
     {"\x82\x81\x40"
      "A",
      ""}},
};

INSTANTIATE_TEST_SUITE_P(WordSplitter, NextWordTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(WordSplitterTest, EmptyTextBeforeAnyTextGivesEmptyWord) {
  WordSplitter splitter;
  EXPECT_EQ(splitter.nextWord("", " ").bytes(), "");
  EXPECT_EQ(splitter.nextWord("", " ").bytes(), "");
}

TEST(WordSplitterTest, EmptyTextContinuesAndNonEmptyTextRestarts) {
  WordSplitter splitter;
  EXPECT_EQ(splitter.nextWord("AB CD EF", " ").bytes(), "AB");
  EXPECT_EQ(splitter.nextWord("", " ").bytes(), "CD");
  EXPECT_EQ(splitter.nextWord("GH IJ", " ").bytes(), "GH");
  EXPECT_EQ(splitter.nextWord("", " ").bytes(), "IJ");
  EXPECT_EQ(splitter.nextWord("", " ").bytes(), "");
  EXPECT_EQ(splitter.nextWord("KL", " ").bytes(), "KL");
}

TEST(WordSplitterTest, StaysAtTheEndAfterTheLastWord) {
  WordSplitter splitter;
  EXPECT_EQ(splitter.nextWord("AB", " ").bytes(), "AB");
  // Each call past the end moves the 16-bit position on; far more calls than
  // it can count must still give the empty word.
  for (int i = 0; i < 70000; ++i) {
    ASSERT_EQ(splitter.nextWord("", " ").bytes(), "") << "call " << i;
  }
  EXPECT_EQ(splitter.nextWord("CD EF", " ").bytes(), "CD");
  EXPECT_EQ(splitter.nextWord("", " ").bytes(), "EF");
}

TEST(WordSplitterTest, TextOfMaximumLengthWithoutBlanksIsOneWord) {
  const std::string longest(SjisText::kMaxBytes, 'A');
  WordSplitter splitter;
  EXPECT_EQ(splitAll(splitter, longest), (std::vector<std::string>{longest, ""}));
}

TEST(WordSplitterTest, WordAtTheLastPositionOfTheLongestText) {
  const std::string first(SjisText::kMaxBytes - 2, 'A');
  WordSplitter splitter;
  EXPECT_EQ(splitAll(splitter, first + " B"), (std::vector<std::string>{first, "B", ""}));
}

TEST(WordSplitterTest, ManyDoubleByteWords) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string word = sjis(i % 2 == 0 ? "ＡＢ" : "ｱｲｳ");
    text += word + " ";
    expected.push_back(word);
  }
  expected.push_back("");
  WordSplitter splitter;
  EXPECT_EQ(splitAll(splitter, text, " ", 6000), expected);
}

}  // namespace
}  // namespace volra

#include "text/word_splitter.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/sjis.h"
#include "text/run_stop.h"

namespace volra {
namespace {

using testing::sjis;

// The words of `text` as the program takes them: the first call with the text,
// then calls with the empty text until an empty word comes back (the empty
// word is the last element).  Gives up after `limit` words.
std::vector<std::string> splitAll(WordSplitter& splitter, const std::string& text, char delimiter = ' ',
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

// The words splitWords gives for `text`, with the empty word after them as
// splitAll gives it, from a splitter that was last given `before`.
std::vector<std::string> splitAtOnce(const std::string& text, char delimiter = ' ', std::size_t room = 20,
                                     const std::string& before = "X Y Z") {
  WordSplitter splitter;
  (void)splitter.nextWord(before, delimiter);
  std::vector<std::string_view> slots(room);
  const std::size_t count = splitter.splitWords(text, delimiter, slots);
  std::vector<std::string> words(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(count));
  // The splitter is left at the end of the text.
  words.push_back(splitter.nextWord("", delimiter).bytes());
  return words;
}

struct SplitCase {
  const char* name;
  std::string text;
  char delimiter;
  std::vector<std::string> words;  // ends with the empty word
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class NextWordTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(NextWordTest, SplitsInto) {
  WordSplitter splitter;
  EXPECT_EQ(splitAll(splitter, GetParam().text, GetParam().delimiter), GetParam().words);
  EXPECT_EQ(splitAtOnce(GetParam().text, GetParam().delimiter), GetParam().words) << "all at once";
}

const SplitCase kSplitCases[] = {
    {"SkipsLeadingAndRepeatedBlanks", "  AB  CD ", ' ', {"AB", "CD", ""}},
    {"LastWordWithoutBlank", "AB CD", ' ', {"AB", "CD", ""}},
    {"OneWord", "FOO.LZH", ' ', {"FOO.LZH", ""}},
    {"OneCharacterWords", "A B C", ' ', {"A", "B", "C", ""}},
    {"OnlyBlanks", "   ", ' ', {""}},
    {"Record", "92/10/05 12:34:56 RECV FOO.LZH", ' ', {"92/10/05", "12:34:56", "RECV", "FOO.LZH", ""}},
    {"FullWidthBlankIsNoDelimiter", sjis("AB　CD"), ' ', {sjis("AB　CD"), ""}},
    {"DoubleByteWords", sjis("ＡＢ ｱｲ ソ\\"), ' ', {sjis("ＡＢ"), sjis("ｱｲ"), sjis("ソ\\"), ""}},
    // A lead byte takes the blank after it as its second byte.
    {"BlankAsTrailByte", "A\x82 B C", ' ', {"A\x82 B", "C", ""}},
    {"LoneLeadKeptInLastWord", "AB C\x82", ' ', {"AB", "C\x82", ""}},
    {"LoneLeadAloneAsLastWord", "AB \x82", ' ', {"AB", "\x82", ""}},
    {"BlankAsTrailByteOfLastCharacter", "AB \x82 ", ' ', {"AB", "\x82 ", ""}},
    {"DotAsTrailByte", "A\x82..B.", '.', {"A\x82.", "B", ""}},
    {"DoubleByteBeforeDelimiter", sjis("ＡＢ.Ｃ"), '.', {sjis("ＡＢ"), sjis("Ｃ"), ""}},
    {"OtherDelimiter", "A,,B, C", ',', {"A", "B", " C", ""}},
    // A byte above 0x7F that is no lead byte is a delimiter too; after a
    // lead byte it is a second byte.
    {"HalfWidthKatakanaDelimiter",
     "A\xA5\xA5"
     "B\x82\xA5"
     "C\xA5",
     '\xA5',
     {"A",
      "B\x82\xA5"
      "C",
      ""}},
};

INSTANTIATE_TEST_SUITE_P(WordSplitter, NextWordTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(WordSplitterTest, AllAtOnceFillsOnlyTheRoomThereIs) {
  EXPECT_EQ(splitAtOnce("AB CD EF", ' ', 2), (std::vector<std::string>{"AB", "CD", ""}));
  EXPECT_EQ(splitAtOnce("AB CD EF", ' ', 0), (std::vector<std::string>{""}));
  // The empty text has no words, and does not go on with the text before.
  EXPECT_EQ(splitAtOnce("", ' '), (std::vector<std::string>{""}));
  // Bytes of the splitter's copy: the text given may go.
  WordSplitter splitter;
  std::string_view words[2];
  {
    const SjisText line("KL MN");
    ASSERT_EQ(splitter.splitWords(line, ' ', words), 2U);
  }
  EXPECT_EQ(words[0], "KL");
  EXPECT_EQ(words[1], "MN");
}

// Words of every length up to past two 8-byte words, so that the blank after
// each, and a byte above 0x7F in it, fall at every offset of a word of bytes:
// a lead byte whose second byte is a blank, katakana, and a lone lead byte at
// the very end.
TEST(WordSplitterTest, BlanksAndDoubleBytesAtEveryOffset) {
  for (std::size_t length = 1; length <= 19; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const std::string& high : {std::string("\x82 "), sjis("ｱ"), sjis("Ａ")}) {
        std::string word(length, 'W');
        word.replace(at, 1, high);
        const std::string text = "  " + word + " " + word + "   " + word;
        const std::vector<std::string> expected{word, word, word, ""};
        ASSERT_EQ(splitAtOnce(text), expected) << text;
        WordSplitter splitter;
        ASSERT_EQ(splitAll(splitter, text), expected) << text;
      }
      const std::string loneLeadAtEnd = std::string(length, 'W') + "\x82";
      ASSERT_EQ(splitAtOnce("A " + loneLeadAtEnd), (std::vector<std::string>{"A", loneLeadAtEnd, ""}));
    }
  }
}

// The failure a call ends with, or "" when it returns.
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunFailure& failure) {
    return failure.message;
  }
  return "";
}

TEST(WordSplitterTest, LeadByteAsTheDelimiterEndsTheRun) {
  for (const char delimiter : {'\x81', '\x9F', '\xE0', '\xFC'}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(delimiter)));
    WordSplitter splitter;
    std::string_view words[2];
    EXPECT_EQ(failureOf([&] { (void)splitter.nextWord("A B", delimiter); }), "Illegal function call");
    EXPECT_EQ(failureOf([&] { (void)splitter.splitWords("A B", delimiter, words); }), "Illegal function call");
  }
}

TEST(WordSplitterTest, EmptyTextBeforeAnyTextGivesEmptyWord) {
  WordSplitter splitter;
  EXPECT_EQ(splitter.nextWord("", ' ').bytes(), "");
  EXPECT_EQ(splitter.nextWord("", ' ').bytes(), "");
}

TEST(WordSplitterTest, EmptyTextContinuesAndNonEmptyTextRestarts) {
  WordSplitter splitter;
  EXPECT_EQ(splitter.nextWord("AB CD EF", ' ').bytes(), "AB");
  EXPECT_EQ(splitter.nextWord("", ' ').bytes(), "CD");
  EXPECT_EQ(splitter.nextWord("GH IJ", ' ').bytes(), "GH");
  EXPECT_EQ(splitter.nextWord("", ' ').bytes(), "IJ");
  EXPECT_EQ(splitter.nextWord("", ' ').bytes(), "");
  EXPECT_EQ(splitter.nextWord("KL", ' ').bytes(), "KL");
}

TEST(WordSplitterTest, StaysAtTheEndAfterTheLastWord) {
  WordSplitter splitter;
  EXPECT_EQ(splitter.nextWord("AB", ' ').bytes(), "AB");
  // Each call past the end moves the 16-bit position on; far more calls than
  // it can count must still give the empty word.
  for (int i = 0; i < 70000; ++i) {
    ASSERT_EQ(splitter.nextWord("", ' ').bytes(), "") << "call " << i;
  }
  EXPECT_EQ(splitter.nextWord("CD EF", ' ').bytes(), "CD");
  EXPECT_EQ(splitter.nextWord("", ' ').bytes(), "EF");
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

// Texts of the greatest length, 32767 bytes, whose last character stands at
// or next to the last position the 16-bit count reaches.
TEST(WordSplitterTest, WordsAtTheEndOfTheLongestText) {
  const std::size_t max = SjisText::kMaxBytes;
  const std::string fullWidthB = sjis("Ｂ");
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"EndsInABlank", std::string(max - 1, 'A') + " ", {std::string(max - 1, 'A'), ""}},
      {"OneByteWordAfterBlanks", std::string(max - 1, ' ') + "B", {"B", ""}},
      {"DoubleByteLastWord", std::string(max - 3, 'A') + " " + fullWidthB, {std::string(max - 3, 'A'), fullWidthB, ""}},
      {"DoubleByteEndsTheWord", std::string(max - 2, 'A') + fullWidthB, {std::string(max - 2, 'A') + fullWidthB, ""}},
      {"LoneLeadAsLastWord", std::string(max - 2, 'A') + " \x82", {std::string(max - 2, 'A'), "\x82", ""}},
      {"LoneLeadEndsTheWord", std::string(max - 1, 'A') + "\x82", {std::string(max - 1, 'A') + "\x82", ""}},
      {"BlankAsLastTrailByte", std::string(max - 2, 'A') + "\x82 ", {std::string(max - 2, 'A') + "\x82 ", ""}},
      {"AllBlanks", std::string(max, ' '), {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.text.size(), max);
    WordSplitter splitter;
    EXPECT_EQ(splitAll(splitter, c.text), c.words);
    EXPECT_EQ(splitAtOnce(c.text), c.words) << "all at once";
    // Past the end the position stops at its top and the split stays there.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(splitter.nextWord("", ' ').bytes(), "");
    EXPECT_EQ(splitter.nextWord("C D", ' ').bytes(), "C");
  }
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
  EXPECT_EQ(splitAll(splitter, text, ' ', 6000), expected);
  EXPECT_EQ(splitAtOnce(text, ' ', 6000), expected);
}

}  // namespace
}  // namespace volra

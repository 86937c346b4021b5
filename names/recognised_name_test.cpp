#include "names/recognised_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/sjis.h"

namespace volra {
namespace {

using testing::sjis;

struct NameCase {
  const char* label;
  std::string nameWord;
  std::string nextWord;
  std::string expected;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class RecognisedNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(RecognisedNameTest, RecoversTheFileName) {
  const NameCase& c = GetParam();
  EXPECT_EQ(recognisedName(c.nameWord, c.nextWord).bytes(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    NameWords, RecognisedNameTest,
    ::testing::Values(
        NameCase{"Plain", "FOO.LZH", "", "FOO.LZH"},
        NameCase{"PrefixCutAtParenthesis", "(123)FOOBAR.LZH", "", "FOOBAR.LZH"},
        NameCase{"LastEightCharactersBeforeDot", "[DL]LONGERNAME.ZIP", "", "NGERNAME.ZIP"},
        NameCase{"EightCharacterBase", "12345678.LZH", "", "12345678.LZH"},
        NameCase{"NineCharacterBase", "123456789.LZH", "", "23456789.LZH"},
        NameCase{"TwentyOneCharacterBase", "ABCDEFGHIJKLMNOPQRSTU.LZH", "", "NOPQRSTU.LZH"},
        NameCase{"PlusMark", "+FOO.LZH", "", "FOO.LZH"}, NameCase{"MinusMark", "-FOO.LZH", "", "FOO.LZH"},
        NameCase{"StarMark", "*FOO.LZH", "", "FOO.LZH"}, NameCase{"OnlyOneMarkDropped", "--FOO.LZH", "", "-FOO.LZH"},
        NameCase{"MarkAfterSeparator", "[DL]+FOO.LZH", "", "FOO.LZH"},
        // The mark counts among the eight characters before it is dropped.
        NameCase{"MarkInsideTheEight", "+ABCDEFG.LZH", "", "ABCDEFG.LZH"},
        NameCase{"MarkOutsideTheEight", "+ABCDEFGH.LZH", "", "ABCDEFGH.LZH"},
        NameCase{"MarkAlone", "+.LZH", "", ".LZH"}, NameCase{"SlashSeparator", "A/B.EXE", "", "B.EXE"},
        NameCase{"OpenParenthesis", "X(FOO.LZH", "", "FOO.LZH"},
        NameCase{"CloseParenthesis", "X)FOO.LZH", "", "FOO.LZH"}, NameCase{"Bar", "X|FOO.LZH", "", "FOO.LZH"},
        NameCase{"GreaterThan", "X>FOO.LZH", "", "FOO.LZH"}, NameCase{"OpenBracket", "X[FOO.LZH", "", "FOO.LZH"},
        NameCase{"CloseBracket", "X]FOO.LZH", "", "FOO.LZH"}, NameCase{"Colon", "A:FOO.LZH", "", "FOO.LZH"},
        NameCase{"Blank", "X FOO.LZH", "", "FOO.LZH"}, NameCase{"LastSeparatorCounts", "(A)B]C.LZH", "", "C.LZH"},
        // Neither "\" nor "<" is a separator; "+" and "," stay for the file
        // system to refuse.
        NameCase{"BackslashStays", "SUB\\FOO.LZH", "", "SUB\\FOO.LZH"},
        NameCase{"LessThanStays", "X<FOO.LZH", "", "X<FOO.LZH"}, NameCase{"PlusInsideStays", "A+B.LZH", "", "A+B.LZH"},
        NameCase{"CommaInsideStays", "A,B.LZH", "", "A,B.LZH"},
        // Extensions: searched anywhere in the list, cut to three.
        NameCase{"ExtensionOutsideList", "FOO.DOC", "", ""}, NameCase{"ExtensionNotAcrossEntries", "FOO.HEX", "", ""},
        NameCase{"LowerCaseExtensionUnknown", "FOO.lzh", "", ""}, NameCase{"OneLetterExtension", "FOO.C", "", "FOO.C"},
        NameCase{"PartOfAnEntry", "FOO.ZI", "", "FOO.ZI"}, NameCase{"EmptyExtension", "README.", "", "README."},
        NameCase{"LongExtensionCut", "FOO.LZHX", "", "FOO.LZH"},
        NameCase{"FirstDotCounts", "FOO.TXT.BAK", "", "FOO.TXT"},
        NameCase{"DoubleByteExtension", sjis("FOO.ＴＸＴ"), "", ""},
        // Empty stems.
        NameCase{"BaseEndsInSeparator", "[FOO].LZH", "", ".LZH"}, NameCase{"DotFirst", ".LZH", "", ".LZH"},
        NameCase{"EmptyWords", "", "", "."},
        // Wildcards become "_".
        NameCase{"Wildcards", "A*B?.LZH", "", "A_B_.LZH"}, NameCase{"AllWildcards", "?*?*.TXT", "", "____.TXT"},
        NameCase{"StarAfterMarkStar", "**FOO.LZH", "", "_FOO.LZH"},
        // Without a ".", the first three characters stand for the extension
        // and the whole name for the base.
        NameCase{"JoinedWithNextWord", "FOO", ".LZH", "FOO.LZH"},
        NameCase{"NextWordIgnoredWithADot", "FOO.LZH", "BAR.EXE", "FOO.LZH"},
        NameCase{"JoinedNextWordHoldsName", "FOO", "BAR.LZH", "FOOBAR.LZH"},
        NameCase{"NoDotUnknownStart", "FOO", "BAR", ""}, NameCase{"NoDotKnownStart", "LZHFILE", "X", "LZHFILEX.LZH"},
        NameCase{"NoDotLongName", "COMMANDLINE", "", "COMMANDL.COM"},
        NameCase{"EmptyWordNextWithoutDot", "", "LZH", "LZH.LZH"},
        // A lone lead byte at the end of the whole name is no character of it.
        NameCase{"NoDotEndsInLoneLead", "LZHFOO\x82", "", "LZHFOO.LZH"},
        NameCase{"NoDotSeparatorNearTheEnd", "LZH" + std::string(30000, 'A') + "[BC", "", "BC.LZH"},
        // Characters, not bytes: the "." of 'ＡＢ.LZH' is character 3 (byte 5).
        NameCase{"DotAfterDoubleByte", sjis("ＡＢ.LZH"), "", sjis("ＡＢ.LZH")},
        // Nine double-byte characters: the last eight (16 bytes) form the
        // base, and the byte cut keeps four.
        NameCase{"NineDoubleByte", sjis("ＡＢＣＤＥＦＧＨＩ.LZH"), "", sjis("ＢＣＤＥ.LZH")},
        NameCase{"EightDoubleByte", sjis("ＡＢＣＤＥＦＧＨ.LZH"), "", sjis("ＡＢＣＤ.LZH")},
        NameCase{"FiveDoubleByte", sjis("ＡＢＣＤＥ.LZH"), "", sjis("ＡＢＣＤ.LZH")},
        NameCase{"EighteenKanaBeforeDot", sjis("あいうえおかきくけこさしすせそたちつ.TXT"), "", sjis("さしすせ.TXT")},
        // The cut to 8 bytes keeps whole characters: one across the eighth
        // byte goes with all after it.
        NameCase{"StraddlesTheCut", sjis("AＢＣＤＥ.LZH"), "", sjis("AＢＣＤ.LZH")},
        NameCase{"StraddlesAfterKatakana", sjis("ｱＢＣＤＥ.LZH"), "", sjis("ｱＢＣＤ.LZH")},
        NameCase{"StraddlesWithWildcard", sjis("A*BＣＤＥ.LZH"), "", sjis("A_BＣＤ.LZH")},
        NameCase{"StraddlesKana", sjis("Aあいうえ.TXT"), "", sjis("Aあいう.TXT")},
        NameCase{"WholeCharactersFillEight", sjis("ABCｱ漢字漢字.LZH"), "", sjis("ABCｱ漢字.LZH")},
        // The mark goes before the cut, so the eight bytes are all name.
        NameCase{"MarkDroppedBeforeTheCut", sjis("+ABＣＤＥ.LZH"), "", sjis("ABＣＤＥ.LZH")},
        // Second bytes that look like separators do not cut: 'ー' is
        // 0x81 0x5B ("["), 'ポ' is 0x83 0x7C ("|").
        NameCase{"TrailByteBracket", sjis("ラーメン.LZH"), "", sjis("ラーメン.LZH")},
        NameCase{"TrailByteBar", sjis("[DL]ポポ.LZH"), "", sjis("ポポ.LZH")},
        // Past the first eight bytes of a name a byte above 0x7F still counts
        // a character, and still takes the "." after it when it is a lead byte.
        NameCase{"KatakanaAfterEightBytes", sjis("ABCDEFGHIｱ.LZH"), "", sjis("CDEFGHIｱ.LZH")},
        NameCase{"DoubleByteAfterEightBytes", sjis("ABCDEFGHIJＡ.TXT"), "", "DEFGHIJ.TXT"},
        NameCase{"LeadByteSwallowsDotAfterEightBytes", "LZHDEFGHI\x82.ZIP", "", "LZHDEFGH.LZH"},
        NameCase{"DoubleByteAfterSeparator", sjis("(ABCDEFGHIJKL)ｱｲ.EXE"), "", sjis("ｱｲ.EXE")},
        // Half-width katakana are one byte each.
        NameCase{"HalfWidthKatakana", sjis("ｱｲｳｴｵｶｷｸｹ.LZH"), "", sjis("ｲｳｴｵｶｷｸｹ.LZH")},
        NameCase{"HalfWidthBeforeDot", sjis("ｱ.LZH"), "", sjis("ｱ.LZH")},
        // A lone lead byte takes the "." after it as its second byte, so the
        // name word holds no "." and is joined with the next word.
        NameCase{"LeadByteSwallowsDot", "A\x82.LZH", "B.TXT", "A\x82.LZHB.TXT"},
        NameCase{"LeadByteSwallowsOnlyDot", "A\x82.LZH", "", ""},
        // Wildcards as second bytes are part of their character.
        NameCase{"WildcardAsSecondByte", "\x82*A*.LZH", "", "\x82*A_.LZH"}),
    [](const ::testing::TestParamInfo<NameCase>& testCase) { return std::string(testCase.param.label); });

TEST(ReplaceAllTest, ReplacesFromTheMatchPlusTheLengthOfFind) {
  struct Case {
    std::string target;
    std::string find;
    std::string replacement;
    std::string expected;
  };
  const Case cases[] = {
      {"A*B*C", "*", "_", "A_B_C"},
      {"**", "*", "_", "__"},
      {"ABC", "*", "_", "ABC"},
      {"", "*", "_", ""},
      {"ABAB", "AB", "XY", "XYXY"},
      {"A*B", "*", "XY", "AXYB"},
      // A shorter replacement makes the search skip a character.
      {"A**B", "*", "", "A*B"},
      {"****", "*", "", "**"},
      // A longer one makes it search inside the inserted text.
      {"A*B*", "*", "*X", "A*XB*X"},
      // Characters, not bytes: the "*" of 0x82 0x2A is a second byte.
      {"\x82*A*", "*", "_", "\x82*A_"},
      {sjis("ＡＢ*"), "*", "_", sjis("ＡＢ_")},
      {sjis("ＡＢＡ"), sjis("Ａ"), "_", sjis("_Ｂ_")},
      // The text after the match is taken by its character count, which
      // leaves out a lone lead byte at the end.
      {"A*B\x82", "*", "_", "A_B"},
      {"AB\x82", "*", "_", "AB\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("target '" + c.target + "' find '" + c.find + "'");
    SjisText target(c.target);
    replaceAll(target, c.find, c.replacement);
    EXPECT_EQ(target.bytes(), c.expected);
  }
}

}  // namespace
}  // namespace volra

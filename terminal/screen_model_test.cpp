#include "terminal/screen_model.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace volra {
namespace {

// Glyphs pass through as their own bytes, control bytes without an effect
// become "?", and "×" (0x81 0x7E) stands for a glyph of uncertain width.
TerminalGlyph testGlyph(std::string_view character) {
  if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x20) return {"?", true};
  if (character == "\x81\x7e") return {std::string(character), false};
  return {std::string(character), true};
}

std::string as(int n) { return std::string(static_cast<std::size_t>(n), 'A'); }
std::string lineEnds(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r";
  return s;
}
std::string crlfs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}

struct CursorCase {
  const char* name;
  std::string text;  // written from row 1, column 1 of a 24-row window
  int row;
  int column;
  bool justWrapped;
  std::string terminal;  // what the terminal is sent
};
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class CursorModel : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorModel, FollowsTheCursorAndDrivesTheTerminal) {
  const CursorCase& c = GetParam();
  ScreenModel model(ScreenModel::kRows, testGlyph);
  const std::string terminal = model.write(c.text);
  EXPECT_EQ(model.row(), c.row);
  EXPECT_EQ(model.column(), c.column);
  EXPECT_EQ(model.justWrapped(), c.justWrapped);
  EXPECT_EQ(terminal, c.terminal);
}

const std::string kY80 = as(79) + "Y";  // a "Y" that falls in column 80

INSTANTIATE_TEST_SUITE_P(
    Cases, CursorModel,
    ::testing::Values(
        CursorCase{"PlainText", "ABC", 1, 4, false, "ABC"},
        CursorCase{"FullLineWrapsToNextRow", as(80), 2, 1, true, as(80) + "\r\n"},
        CursorCase{"LineEndAfterFullLineAddsNoRow", as(80) + "\r", 2, 1, false, as(80) + "\r\n"},
        CursorCase{"SecondLineEndAfterFullLineDoes", as(80) + "\r\n", 3, 1, false, as(80) + "\r\n\r\n"},
        CursorCase{"TextGoesOnAfterWrap", as(81), 2, 2, false, as(80) + "\r\nA"},
        CursorCase{"DoubleByteFillsColumns79And80", as(78) + "\x82\xa0", 2, 1, true, as(78) + "\x82\xa0\r\n"},
        CursorCase{"DoubleByteDoesNotFitColumn80", as(79) + "\x82\xa0", 2, 3, false, as(79) + "\r\n\x82\xa0"},
        CursorCase{"HalfWidthKatakanaIsOneColumn", "\xb1\xb2", 1, 3, false, "\xb1\xb2"},
        CursorCase{"LoneLeadByteAtEndIsOneGlyph", "A\x82", 1, 3, false, "A\x82"},
        CursorCase{"LeadByteBeforeControlLeavesItActing", "\x82\r", 2, 1, false, "\x82\r\n"},
        CursorCase{"TabFromColumn1", "\t", 1, 9, false, std::string(8, ' ')},
        CursorCase{"TabToNextStop", "AB\tC", 1, 10, false, "AB      C"},
        CursorCase{"TabOnAStopGoesToTheNext", "ABCDEFGH\t", 1, 17, false, "ABCDEFGH        "},
        CursorCase{"TabNearTheEndFillsTheRow", as(74) + "\t", 2, 1, true, as(74) + "      \r\n"},
        CursorCase{"TabAfterWrapBlanksEightColumns", as(80) + "\t", 2, 9, false, as(80) + "\r\n        "},
        CursorCase{"LeftMidLine", "AB\x1d", 1, 2, false, "AB\x1b[D"},
        CursorCase{"LeftFromColumn1GoesToColumn80Above", "\r\x1d", 1, 80, false, "\r\n\x1b[A\x1b[80G"},
        CursorCase{"LeftAfterYInColumn80RestsOnIt", kY80 + "\x1d", 1, 80, false, kY80 + "\r\n\x1b[A\x1b[80G"},
        CursorCase{"KeyOverwritesYInColumn80", kY80 + "\x1dN\r", 2, 1, false, kY80 + "\r\n\x1b[A\x1b[80GN\r\n"},
        CursorCase{"LeftAtHomeStays", "\x1d", 1, 1, false, ""},
        CursorCase{"RightMidLine", "\x1c", 1, 2, false, "\x1b[C"},
        CursorCase{"RightFromColumn80GoesToRowBelow", as(78) + "\x1c\x1c", 2, 1, false, as(78) + "\x1b[C\r\x1b[B"},
        CursorCase{"UpAtTopStays", "\x1e", 1, 1, false, ""},
        CursorCase{"UpAndDown", "\r\r\x1e\x1f\x1f", 4, 1, false, "\r\n\r\n\x1b[A\x1b[B\x1b[B"},
        CursorCase{"DownAtBottomStays", lineEnds(23) + "\x1f", 24, 1, false, crlfs(23)},
        CursorCase{"LinesPastTheBottomScroll", lineEnds(30), 24, 1, false, crlfs(30)},
        CursorCase{"WrapOnBottomRowScrolls", lineEnds(23) + as(80), 24, 1, true, crlfs(23) + as(80) + "\r\n"},
        CursorCase{"LeftAfterWrapOnBottomRowFindsTheY", lineEnds(23) + kY80 + "\x1d", 23, 80, false,
                   crlfs(23) + kY80 + "\r\n\x1b[A\x1b[80G"},
        CursorCase{"HomeFromRow4", "\r\r\rAB\x0b", 1, 1, false, "\r\n\r\n\r\nAB\x1b[3A\r"},
        CursorCase{"HomeAfterScrollIsTopOfWindow", lineEnds(30) + "\x0b", 1, 1, false, crlfs(30) + "\x1b[23A\r"},
        CursorCase{"FormFeedClears", "AB\x0c" "C", 1, 2, false, "AB\x1b[H\x1b[2JC"},
        CursorCase{"BellKeepsThePendingWrap", as(80) + "\x07\r", 2, 1, false, as(80) + "\r\n\x07"},
        CursorCase{"ControlWithoutEffectIsAGlyph", "\x1b[A\x01", 1, 5, false, "?[A?"},
        CursorCase{"UncertainWidthIsErasedAndRepositioned", "A\x81\x7e", 1, 4, false, "A\x1b[2X\x81\x7e\x1b[4G"},
        CursorCase{"UncertainWidthInColumn79Wraps", as(78) + "\x81\x7e", 2, 1, true,
                   as(78) + "\x1b[2X\x81\x7e\r\n"}),
    [](const ::testing::TestParamInfo<CursorCase>& testCase) { return std::string(testCase.param.name); });

TEST(ScreenModel, LineEndAfterWrapAddsNothingThenMovesDown) {
  ScreenModel model(ScreenModel::kRows, testGlyph);
  (void)model.write(as(80));
  EXPECT_EQ(model.lineEnd(), "");
  EXPECT_EQ(model.lineEnd(), "\r\n");
  EXPECT_EQ(model.row(), 3);
  EXPECT_EQ(model.column(), 1);
}

TEST(ScreenModel, ClearSendsHomeAndEraseAndResetsTheCursor) {
  ScreenModel model(ScreenModel::kRows, testGlyph);
  (void)model.write("\r\r" + as(80));
  EXPECT_EQ(model.clear(), "\x1b[H\x1b[2J");
  EXPECT_EQ(model.row(), 1);
  EXPECT_EQ(model.column(), 1);
  EXPECT_FALSE(model.justWrapped());
  EXPECT_EQ(model.lineEnd(), "\r\n");  // no pending wrap survives the clear
}

TEST(ScreenModel, SmallerWindowScrollsAtItsOwnBottom) {
  ScreenModel model(5, testGlyph);
  EXPECT_EQ(model.write(lineEnds(7) + "\x1f\x0b"), crlfs(7) + "\x1b[4A\r");
  EXPECT_EQ(model.row(), 1);
}

}  // namespace
}  // namespace volra

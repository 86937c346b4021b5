/*
 * Feeds text to the window model and compares both the logical cursor and the exact bytes meant
 * for the terminal. One table covers a terminal of full width and another covers narrow ones,
 * where rows flow over several lines. The remaining tests call the model in sequence, since line
 * ends, redraws and resizes depend on what earlier calls left behind. A simple encoder keeps glyph
 * bytes recognisable, so the expected strings show the cursor movements directly.
 */
#include "terminal/screen_model.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace volra {
namespace {

// Glyphs pass through as their own bytes, control bytes without an effect
// become "?", and "×" (0x81 0x7E) stands for a glyph of uncertain width.
TerminalGlyph testGlyph(std::string_view character) {
  // An escape byte in the text comes through here as well, so it reaches the terminal as "?" and
  // starts no sequence.
  if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x20) return {"?", true};
  // The false flag makes the model erase the cells before the glyph and, where there is room, set
  // the column after it.
  if (character == "\x81\x7e") return {std::string(character), false};
  return {std::string(character), true};
}

std::string as(int n) { return std::string(static_cast<std::size_t>(n), 'A'); }
// n double-byte characters (あ in Shift-JIS).
std::string aa(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\x82\xa0";
  return s;
}
// The model treats CR and LF alike as a line end, so each "\r" here is answered by one pair from
// crlfs, unless a wrap is pending.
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
// Makes a failing case print its name instead of a dump of the structure's bytes.
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class CursorModel : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorModel, FollowsTheCursorAndDrivesTheTerminal) {
  const CursorCase& c = GetParam();
  // There is no clear first, so the expected bytes begin with the text's own output.
  ScreenModel model(ScreenModel::kRows, testGlyph);
  const std::string terminal = model.write(c.text);
  EXPECT_EQ(model.row(), c.row);
  EXPECT_EQ(model.column(), c.column);
  EXPECT_EQ(model.justWrapped(), c.justWrapped);
  EXPECT_EQ(terminal, c.terminal);
}

// Writing this leaves the cursor at column 1 of the next row with the wrap pending, so a step left
// must climb a row to rest on the "Y".
const std::string kY80 = as(79) + "Y";  // a "Y" that falls in column 80

// The bytes for a wrap are sent as soon as column 80 is filled, and a line end that follows sends
// nothing. On the bottom row the same CR LF also scrolls, so 30 line ends from row 1 are 23 moves
// down and 7 scrolls. A glyph of uncertain width at column 2 is followed by a move to column 4. In
// columns 79 and 80 that move is left out, because column 81 does not exist and the wrap's CR LF
// settles the position anyway.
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
        CursorCase{"RightFromColumn80GoesToRowBelow", as(78) + "\x1c\x1c", 2, 1, false, as(78) + "\x1b[C\r\n"},
        CursorCase{"UpAtTopStays", "\x1e", 1, 1, false, ""},
        CursorCase{"UpAndDown", "\r\r\x1e\x1f\x1f", 4, 1, false,
                   "\r\n\r\n\x1b[A\x1b"
                   "D\x1b"
                   "D"},
        CursorCase{"DownAtBottomStays", lineEnds(23) + "\x1f", 24, 1, false, crlfs(23)},
        CursorCase{"LinesPastTheBottomScroll", lineEnds(30), 24, 1, false, crlfs(30)},
        CursorCase{"WrapOnBottomRowScrolls", lineEnds(23) + as(80), 24, 1, true, crlfs(23) + as(80) + "\r\n"},
        CursorCase{"LeftAfterWrapOnBottomRowFindsTheY", lineEnds(23) + kY80 + "\x1d", 23, 80, false,
                   crlfs(23) + kY80 + "\r\n\x1b[A\x1b[80G"},
        CursorCase{"HomeFromRow4", "\r\r\rAB\x0b", 1, 1, false, "\r\n\r\n\r\nAB\x1b[3A\r"},
        CursorCase{"HomeAfterScrollIsTopOfWindow", lineEnds(30) + "\x0b", 1, 1, false, crlfs(30) + "\x1b[23A\r"},
        CursorCase{"FormFeedClears",
                   "AB\x0c"
                   "C",
                   1, 2, false, "AB\x1b[H\x1b[2JC"},
        CursorCase{"BellKeepsThePendingWrap", as(80) + "\x07\r", 2, 1, false, as(80) + "\r\n\x07"},
        CursorCase{"ControlWithoutEffectIsAGlyph", "\x1b[A\x01", 1, 5, false, "?[A?"},
        CursorCase{"UncertainWidthIsErasedAndRepositioned", "A\x81\x7e", 1, 4, false, "A\x1b[2X\x81\x7e\x1b[4G"},
        CursorCase{"UncertainWidthInColumn79Wraps", as(78) + "\x81\x7e", 2, 1, true, as(78) + "\x1b[2X\x81\x7e\r\n"}),
    [](const ::testing::TestParamInfo<CursorCase>& testCase) { return std::string(testCase.param.name); });

TEST(ScreenModel, LineEndAfterWrapAddsNothingThenMovesDown) {
  ScreenModel model(ScreenModel::kRows, testGlyph);
  (void)model.write(as(80));
  // The wrap has already moved to row 2, so this call merely uses up the pending state. The next
  // one really moves, to row 3.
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
  // Of the seven line ends, four go down to row 5 and three scroll. The move down at the bottom
  // sends nothing, and home climbs the 4 rows to the top.
  EXPECT_EQ(model.write(lineEnds(7) + "\x1f\x0b"), crlfs(7) + "\x1b[4A\r");
  EXPECT_EQ(model.row(), 1);
}

// ---- Narrow terminals ------------------------------------------------------

struct NarrowCase {
  const char* name;
  int terminalColumns;  // on a terminal of 10 rows, after a clear
  std::string text;
  int row;
  int column;
  std::string terminal;
};
void PrintTo(const NarrowCase& c, std::ostream* os) { *os << c.name; }

class NarrowTerminal : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowTerminal, ShowsEveryCharacterWithoutOverwritingAnother) {
  const NarrowCase& c = GetParam();
  // Lines hold one column less than the terminal: 59 on 60 columns, 39 on 40. The window has 10
  // rows, as the terminal does.
  ScreenModel model(TerminalSize{c.terminalColumns, 10}, testGlyph);
  (void)model.clear();
  // The bytes of the clear were dropped, so the expected string covers the case's text alone.
  EXPECT_EQ(model.write(c.text), c.terminal);
  EXPECT_EQ(model.row(), c.row);
  EXPECT_EQ(model.column(), c.column);
}

// Six full rows take twelve lines, more than the terminal's ten.
std::string sixFullRows() {
  std::string s;
  // The second CR LF comes from the wrap after column 80, not from a line end in the text.
  for (int i = 0; i < 6; ++i) s += as(59) + "\r\n" + as(21) + "\r\n";
  return s;
}

// Moves between rows count terminal lines, not window rows. When "N" overwrites the "Y" in column
// 80, the cursor goes up one line and to column 80 - 59 = 21, then back down to the line row 2
// already has. A row that grows after another was begun beneath it gets its next piece below both:
// one line down, then CR LF. After six full rows the cursor is on the 13th line made, 12 below the
// first, which a terminal of 10 rows no longer shows, so home opens a new line.
INSTANTIATE_TEST_SUITE_P(
    Cases, NarrowTerminal,
    ::testing::Values(
        NarrowCase{"RowFlowsOnLinesOneColumnNarrower", 60, as(90), 2, 11, as(59) + "\r\n" + as(21) + "\r\n" + as(10)},
        NarrowCase{"FortyColumnsTakeThreeLinesARow", 40, as(80), 2, 1,
                   as(39) + "\r\n" + as(39) + "\r\n" + as(2) + "\r\n"},
        NarrowCase{"ShortLinesTakeOneLineEach", 60, "AB\rCD", 2, 3, "AB\r\nCD"},
        NarrowCase{"LineEndAfterAFullRowAddsNoLine", 60, as(80) + "\rB", 2, 2, as(59) + "\r\n" + as(21) + "\r\nB"},
        NarrowCase{"DoubleByteOnTheFoldBeginsTheNextLine", 60, as(58) + "\x82\xa0" + "B", 1, 62,
                   as(58) + "\r\n\x82\xa0" + "B"},
        NarrowCase{"DoubleBytesFoldWholeOnFortyColumns", 40, as(30) + aa(25), 2, 1,
                   as(30) + aa(4) + "\r\n" + aa(19) + "\r\n" + aa(2) + "\r\n"},
        NarrowCase{"UncertainWidthIsErasedAndRepositioned", 60,
                   "A\x81\x7e"
                   "B",
                   1, 5, "A\x1b[2X\x81\x7e\x1b[4GB"},
        NarrowCase{"UncertainWidthOnTheFold", 60,
                   as(58) + "\x81\x7e"
                            "B",
                   1, 62, as(58) + "\r\n\x1b[2X\x81\x7e\x1b[3GB"},
        NarrowCase{"TabCarriesOverTheLineBreak", 60, as(56) + "\tB", 1, 66, as(56) + "   \r\n     B"},
        NarrowCase{"LeftStepsBackOntoTheY", 60, "Rename ?( Y/N/ESC ) :Y\x1d", 1, 22, "Rename ?( Y/N/ESC ) :Y\x1b[22G"},
        NarrowCase{"LeftOntoAYOnTheRowsSecondLine", 60, as(69) + "Y\x1d", 1, 70,
                   as(59) + "\r\n" + as(10) + "Y\x1b[11G"},
        NarrowCase{"KeyOverwritesAYInColumn80OfTheRowAbove", 60, as(79) + "Y\x1dN\r", 2, 1,
                   as(59) + "\r\n" + as(20) + "Y\r\n\x1b[1A\x1b[21GN\x1b[1B\r"},
        NarrowCase{"UpToARowStillShown", 60, "ABC\rDEF\x1eX", 1, 5, "ABC\r\nDEF\x1b[1AX"},
        NarrowCase{"HomeAndDownAlongTheRowsLines", 60, "ABC\rDEF\x0b\x1f", 2, 1, "ABC\r\nDEF\x1b[1A\r\x1b[1B"},
        NarrowCase{"DownToARowWithoutALineMakesOne", 60, "\x1f\x1f", 3, 1, "\r\n\r\n"},
        NarrowCase{"HomeToARowScrolledOffStartsAFreshLine", 60, std::string(6 * 80, 'A') + "\x0bX", 1, 2,
                   sixFullRows() + "\r\nX"},
        NarrowCase{"RowGrowingAboveAnotherGoesOnBelowIt", 60, "ABC\rDEF\x0b" + as(62), 1, 63,
                   "ABC\r\nDEF\x1b[1A\r" + as(59) + "\x1b[1B\r\n" + as(3)},
        NarrowCase{"RightFromColumn80GoesToTheRowBelow", 60, as(78) + "\x1c\x1c", 2, 1,
                   as(59) + "\r\n" + as(19) + "\x1b[21G\r\n"},
        NarrowCase{"LeftAtHomeStays", 60, "\x1d", 1, 1, ""},
        NarrowCase{"FormFeedClears", 60,
                   "AB\x0c"
                   "C",
                   1, 2, "AB\x1b[H\x1b[2JC"}),
    [](const ::testing::TestParamInfo<NarrowCase>& testCase) { return std::string(testCase.param.name); });

// ---- Showing a row again, and resizes ---------------------------------------

TEST(ScreenModel, ShowRowAgainRedrawsItsInksAndPutsTheCursorBack) {
  ScreenModel model(ScreenModel::kRows, testGlyph);
  (void)model.write("92/10/05\r");
  (void)model.write("A");
  (void)model.setInk(Ink::yellow);
  (void)model.write("\x82\xa0\x81\x7e:Y\x1d");
  // The ink changes once, after the "A", and is already yellow at the end, so no further ink
  // sequence follows. The uncertain glyph covers columns 4 and 5, hence the move to 6. The last
  // move goes back from column 8 to the cursor's column 7.
  EXPECT_EQ(model.showRowAgain(), "\r\n\x1b[39mA\x1b[33m\x82\xa0\x1b[2X\x81\x7e\x1b[6G:Y\x1b[7G");
  EXPECT_EQ(model.row(), 1);
  EXPECT_EQ(model.column(), 7);
  // The window now begins at that row: home goes no higher than it.
  EXPECT_EQ(model.write("\x0b"), "\r");
}

TEST(ScreenModel, MovesDownAfterARowShownAgainScrollTheTerminalWhereItEnds) {
  // The row may be shown again on the terminal's last line: the rows below it
  // are made by index and line ends, which scroll there, not by cursor down,
  // which would stop and leave the window's rows on one line.
  ScreenModel model(TerminalSize{100, 13}, testGlyph);
  (void)model.write("AB");
  // The redraw ends at column 3, where the cursor belongs, so no column move is sent.
  EXPECT_EQ(model.showRowAgain(), "\r\n\x1b[39mAB");
  EXPECT_EQ(model.write("\x1f\x1f"),
            "\x1b"
            "D\x1b"
            "D");
  // The cursor kept column 3 on its way down, so 77 characters fill columns 3 to 79 and leave it
  // in column 80. The move right then goes to column 1 of row 4.
  EXPECT_EQ(model.write(as(77) + "\x1c"), as(77) + "\r\n");
  EXPECT_EQ(model.row(), 4);
  EXPECT_EQ(model.write("\x0b"), "\x1b[3A\r");
}

TEST(ScreenModel, ShowRowAgainLeavesTheInkInForceAndBlanksWhatWasOverwritten) {
  ScreenModel model(ScreenModel::kRows, testGlyph);
  (void)model.setInk(Ink::yellow);
  (void)model.write(
      "\x82\xa0"
      "B\x1d\x1d\x1dX");  // "X" over the left half of "あ"
  (void)model.setInk(Ink::normal);
  // Overwriting the left half empties the right half too, and that cell is redrawn as a space. The
  // space needs no ink of its own. Normal ink is restored after "B", before the cursor returns to
  // column 2.
  EXPECT_EQ(model.showRowAgain(), "\r\n\x1b[33mX B\x1b[39m\x1b[2G");
}

TEST(ScreenModel, ShowRowAgainOnANarrowTerminalFlowsTheRow) {
  ScreenModel model(TerminalSize{60, 19}, testGlyph);
  (void)model.setInk(Ink::yellow);
  (void)model.write(as(70));
  // The 70 columns split into 59 and 11. The cursor is already in place after the last one and the
  // ink is still yellow, so nothing is added.
  EXPECT_EQ(model.showRowAgain(), "\r\n\x1b[33m" + as(59) + "\r\n" + as(11));
  // The row was left at its second line, the lowest one made, so one CR LF opens the line for the
  // next row.
  EXPECT_EQ(model.write("\r"), "\r\n");
}

TEST(ScreenModel, ResizeToNarrowKeepsARowThatStillFits) {
  ScreenModel model(TerminalSize{100, 24}, testGlyph);
  (void)model.write("Rename ?( Y/N/ESC ) :Y\x1d");
  // The text ends in column 22 and the cursor rests there, well inside the 59 columns of the new
  // first line, so no redraw is needed.
  EXPECT_EQ(model.resize(TerminalSize{60, 19}), "");
  EXPECT_EQ(model.rows(), 19);
  // "N" goes out with no move before it, which shows that the model kept the terminal column
  // through the resize. The 60 characters after it already fold at the new width.
  EXPECT_EQ(model.write("N\r" + as(60)), "N\r\n" + as(59) + "\r\nA");
}

TEST(ScreenModel, ResizeShowsARowAgainThatNoLongerFits) {
  ScreenModel model(TerminalSize{100, 24}, testGlyph);
  (void)model.write(as(70));
  // 70 columns exceed the new first line of 59, so the row is drawn again in two pieces.
  EXPECT_EQ(model.resize(TerminalSize{60, 19}), "\r\n\x1b[39m" + as(59) + "\r\n" + as(11));
  // Widening redraws as well: the old first line held 59 of the 70 columns, and the row has to be
  // joined into one line.
  EXPECT_EQ(model.resize(TerminalSize{100, 24}), "\r\n\x1b[39m" + as(70));
  EXPECT_EQ(model.column(), 71);
}

TEST(ScreenModel, ResizeBetweenWideTerminalsOnlyChangesTheRows) {
  ScreenModel model(TerminalSize{100, 24}, testGlyph);
  (void)model.write(lineEnds(20));
  EXPECT_EQ(model.resize(TerminalSize{120, 9}), "");
  // The cursor was on row 21, so the top 12 rows are dropped and its row becomes the last of 9.
  EXPECT_EQ(model.row(), 9);
  // Home climbs 8 rows, counted in the smaller window.
  EXPECT_EQ(model.write("\x0b"), "\x1b[8A\r");
}

}  // namespace
}  // namespace volra

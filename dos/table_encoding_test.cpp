#include "dos/table_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/host_platform.h"
#include "tests/support/sjis.h"

namespace volra::dos {
namespace {

using ::volra::testing::sjis;

const char* nameOf(TableEncoding e) {
  switch (e) {
    case TableEncoding::shiftJis:
      return "Shift-JIS";
    case TableEncoding::utf8:
      return "UTF-8";
    case TableEncoding::eucJp:
      return "EUC-JP";
  }
  return "?";
}

// Tables that more than one reading fits, alone and as the name of a record
// line: the lean to Shift-JIS, and what outweighs it.
TEST(EncodingGuessTest, ChoosesTheReadingThatGivesJapanese) {
  struct Case {
    const char* what;
    std::string bytes;
    TableEncoding expected;
  };
  const std::vector<Case> cases = {
      {"ﾃｽ in Shift-JIS, ý in UTF-8, 箪 in EUC-JP", "\xC3\xBD", TableEncoding::shiftJis},
      {"IQ!ﾝ９V in Shift-JIS, valid UTF-8", "\x49\x51\x21\xDD\x82\x58\x56", TableEncoding::shiftJis},
      {"ｶﾅ in Shift-JIS, one kanji in EUC-JP", "\xB6\xC5", TableEncoding::shiftJis},
      {"日本語 in Shift-JIS", "\x93\xFA\x96\x7B\x8C\xEA", TableEncoding::shiftJis},
      {"ＤＯＣ in EUC-JP, ｣ﾄ｣ﾏ｣ﾃ in Shift-JIS", "\xA3\xC4\xA3\xCF\xA3\xC3", TableEncoding::eucJp},
      {"日本語 in EUC-JP", "\xC6\xFC\xCB\xDC\xB8\xEC", TableEncoding::eucJp},
      {"あ in UTF-8", "\xE3\x81\x82", TableEncoding::utf8},
      // more pairs of the same kinds
      {"ｱｲｳｴ in Shift-JIS, two level-1 kanji in EUC-JP", "\xB1\xB2\xB3\xB4", TableEncoding::shiftJis},
      {"café in UTF-8, cafﾃｩ in Shift-JIS", "caf\xC3\xA9", TableEncoding::shiftJis},
      {"ああ in UTF-8, a kanji, ゃ and ≠ in Shift-JIS", "\xE3\x81\x82\xE3\x81\x82", TableEncoding::utf8},
      {"ｱｲ in UTF-8, valid EUC-JP", "\xEF\xBD\xB1\xEF\xBD\xB2", TableEncoding::utf8},
      {"テスト in EUC-JP", "\xA5\xC6\xA5\xB9\xA5\xC8", TableEncoding::eucJp},
      {"資料 in EUC-JP, ｻ, a user-defined cell and ﾁ in Shift-JIS", "\xBB\xF1\xCE\xC1", TableEncoding::eucJp},
      {"ア in EUC-JP, ･｢ in Shift-JIS", "\xA5\xA2", TableEncoding::eucJp},
      {"熕ｱ in Shift-JIS, an overlong form in UTF-8", "\xE0\x90\xB1", TableEncoding::shiftJis},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       "A",
       TableEncoding::utf8},
      {"ASCII alone", "ABC", TableEncoding::shiftJis},
      {"no reading fits", "\xFF\xFF", TableEncoding::shiftJis},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nameOf(guessTableEncoding(c.bytes)), nameOf(c.expected)) << c.what;
    const std::string table = "MIXTURE\r\n92/10/05 12:34:56 RECV " + c.bytes + ".TXT\r\n";
    if (c.bytes.substr(0, 3) != "\xEF\xBB\xBF") {
      EXPECT_EQ(nameOf(guessTableEncoding(table)), nameOf(c.expected)) << c.what << ", in a record line";
    }
  }
}

// Real-looking tables: every reading is scored over the whole table.
TEST(EncodingGuessTest, ReadsWholeTables) {
  std::string halfWidthLog;  // valid EUC-JP and often UTF-8 as well
  for (const char* name : {"ﾃｽ", "ｶﾅ", "ﾃﾞｰﾀ", "ｱｲｳｴ", "ｿﾌﾄ"}) {
    halfWidthLog += "92/10/05 12:34:56 RECV " + sjis(name) + ".LZH   1234\r\n";
  }
  EXPECT_EQ(nameOf(guessTableEncoding(halfWidthLog)), "Shift-JIS");

  const std::string kanjiLog =
      sjis("92/10/05 12:34:56 RECV 資料.LZH 会議の資料です\r\n") + sjis("92/10/05 12:35:00 RECV ﾃｽﾄ.TXT テスト\r\n");
  EXPECT_EQ(nameOf(guessTableEncoding(kanjiLog)), "Shift-JIS");

  // EUC-JP with kanji and half-width katakana: 日本ｶﾅ.TXT and ＤＯＣ.TXT
  const std::string euc =
      "92/10/05 12:34:56 RECV \xC6\xFC\xCB\xDC\x8E\xB6\x8E\xC5.TXT\n"
      "92/10/05 12:35:00 RECV \xA3\xC4\xA3\xCF\xA3\xC3.TXT\n";
  EXPECT_EQ(nameOf(guessTableEncoding(euc)), "EUC-JP");

  // Only the text before 0x1A counts.
  EXPECT_EQ(nameOf(guessTableEncoding("\xE3\x81\x82\x1A\xFF")), "UTF-8");
  EXPECT_EQ(nameOf(guessTableEncoding("\x93\xFA\x1A\xE3\x81\x82")), "Shift-JIS");
}

// Fed in blocks cut anywhere, the guess is the guess over the whole.
TEST(EncodingGuessTest, BlocksCutAnywhereGiveTheSameGuess) {
  const std::vector<std::string> tables = {"AB\xE3\x81\x82\xE3\x81\x82 CD", "\xA3\xC4\xA3\xCF\xA3\xC3.TXT",
                                           "\xEF\xBB\xBF\xE3\x81\x82", "\xC3\xBD\xC3\xBD"};
  for (const std::string& table : tables) {
    for (std::size_t cut = 0; cut <= table.size(); ++cut) {
      EncodingGuess guess;
      (void)guess.feed(table.substr(0, cut));
      (void)guess.feed(table.substr(cut));
      EXPECT_EQ(nameOf(guess.reading()), nameOf(guessTableEncoding(table))) << table << " cut at " << cut;
    }
  }
}

struct Validity {
  std::string bytes;
  bool valid;
};

void expectValidity(const char* reading, EncodingGuess::Reading (EncodingGuess::*of)() const,
                    const std::vector<Validity>& cases) {
  for (const Validity& c : cases) {
    EncodingGuess guess;
    (void)guess.feed(c.bytes);
    std::string hex;
    for (const char b : c.bytes) {
      hex += ' ';
      hex += std::to_string(static_cast<unsigned char>(b));
    }
    EXPECT_EQ((guess.*of)().valid, c.valid) << reading << ":" << hex;
  }
}

TEST(EncodingGuessTest, Utf8MustBeWellFormed) {
  expectValidity("UTF-8", &EncodingGuess::utf8,
                 {
                     {"\xC2\x80", true},
                     {"\xDF\xBF", true},
                     {"\xC0\x80", false},  // overlong, two bytes
                     {"\xC1\xBF", false},
                     {"\xE0\xA0\x80", true},
                     {"\xE0\x80\x80", false},  // overlong, three bytes
                     {"\xE0\x9F\xBF", false},
                     {"\xED\x9F\xBF", true},
                     {"\xED\xA0\x80", false},  // surrogates
                     {"\xED\xBF\xBF", false},
                     {"\xF0\x90\x80\x80", true},
                     {"\xF0\x80\x80\x80", false},  // overlong, four bytes
                     {"\xF0\x8F\xBF\xBF", false},
                     {"\xF4\x8F\xBF\xBF", true},
                     {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
                     {"\xF5\x80\x80\x80", false},
                     {"\x80", false},      // a continuation byte alone
                     {"\xE3\x81", false},  // cut short at the end
                     {"\xE3\x81"
                      "A",
                      false},  // cut short by ASCII
                 });
}

TEST(EncodingGuessTest, ShiftJisMustBeCellsCp932Assigns) {
  expectValidity("Shift-JIS", &EncodingGuess::shiftJis,
                 {
                     {"\x80", false},
                     {"\xA0", false},
                     {"\xFD", false},
                     {"\xFF", false},
                     {"\xA1\xDF", true},  // half-width katakana
                     {"\x82", false},     // a lead byte at the end
                     {"\x82\n", false},
                 });
  struct Cell {
    unsigned char lead;
    unsigned char trail;
    bool assigned;
  };
  const std::vector<Cell> cells = {
      {0x81, 0x40, true},  {0x81, 0x3F, false},                       // trail bytes 0x40 to 0x7E and 0x80 to 0xFC
      {0x81, 0x7F, false}, {0x81, 0xFD, false}, {0x81, 0xAD, false},  // the gaps of row 2
      {0x81, 0xF8, false}, {0x81, 0xFC, true},  {0x85, 0x40, false},  // rows 9 to 12
      {0x87, 0x40, true},                                             // NEC's row 13
      {0x88, 0x40, false},                                            // row 15
      {0x88, 0x9F, true},                                             // the first level-1 kanji
      {0x98, 0x72, true},                                             // the last
      {0x98, 0x73, false}, {0x98, 0x9F, true},                        // the first level-2 kanji
      {0x9F, 0x61, true},  {0xE0, 0x40, true},  {0xEA, 0xA4, true},   // the last
      {0xEA, 0xA5, false}, {0xEB, 0x40, false}, {0xED, 0x40, true},   // the extensions, the user-defined area
      {0xEF, 0x40, false}, {0xF0, 0x40, true},  {0xFC, 0x4B, true},  {0xFC, 0x4C, false},
  };
  for (const Cell& c : cells) {
    EXPECT_EQ(cp932Assigned(c.lead, c.trail), c.assigned) << std::hex << int{c.lead} << " " << int{c.trail};
    // A Shift-JIS table of that character alone is read as Shift-JIS.
    if (c.assigned) {
      EXPECT_EQ(nameOf(guessTableEncoding(std::string{char(c.lead), char(c.trail)})), "Shift-JIS");
    }
  }
}

// The cells CP932 assigns are those the host's own converter knows.
TEST(EncodingGuessTest, Cp932CellsAreTheHostConvertersCells) {
  int assigned = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string cell{static_cast<char>(lead), static_cast<char>(trail)};
      const bool host = hostCp932ToUtf8(cell).has_value();
      ASSERT_EQ(cp932Assigned(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)), host)
          << std::hex << lead << " " << trail;
      assigned += host ? 1 : 0;
    }
  }
  // JIS X 0208's 6879, NEC's 83 of row 13, the 374 NEC-selected and 388 IBM
  // extensions, and the 1880 user-defined cells.
  EXPECT_EQ(assigned, 6879 + 83 + 374 + 388 + 1880);
}

TEST(EncodingGuessTest, EucJpMustBeJisCells) {
  expectValidity("EUC-JP", &EncodingGuess::eucJp,
                 {
                     {"\x8E\xA1", true},  // half-width katakana
                     {"\x8E\xDF", true},
                     {"\x8E\xE0", false},
                     {"\x8F\xA1\xA1", true},  // JIS X 0212
                     {"\x8F\xA1", false},
                     {"\xA1\xA1", true},
                     {"\xA1\xA0", false},
                     {"\xA9\xA1", false},  // row 9: nothing
                     {"\xAD\xA1", true},   // NEC's row 13
                     {"\xF5\xA1", true},   // the user-defined rows
                     {"\xFE\xFE", true},
                     {"\x90\xA1", false},
                     {"\xFF\xA1", false},
                     {"\xC6", false},
                 });
}

TEST(TableEncodingNamedTest, KnowsTheSpellings) {
  struct Case {
    const char* name;
    std::optional<TableEncoding> expected;
  };
  const std::vector<Case> cases = {
      {"shift-jis", TableEncoding::shiftJis},
      {"SJIS", TableEncoding::shiftJis},
      {"cp932", TableEncoding::shiftJis},
      {"utf-8", TableEncoding::utf8},
      {"UTF8", TableEncoding::utf8},
      {"euc-jp", TableEncoding::eucJp},
      {"EUCJP", TableEncoding::eucJp},
      {"", std::nullopt},
      {"latin1", std::nullopt},
      {"utf-16", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tableEncodingNamed(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace volra::dos

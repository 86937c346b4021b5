#pragma once
// Which encoding a table file is written in: the Shift-JIS (CP932) the
// program reads, or the UTF-8 or EUC-JP that editors and systems elsewhere
// save Japanese text in.
//
// The guess reads the table's bytes up to its 0x1A mark under all three, and
// keeps each reading that stays strictly valid: only the cells CP932 assigns,
// well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond
// U+10FFFF), and EUC-JP's JIS X 0201 and JIS X 0208 cells with JIS X 0212
// after 0x8F.  A table valid under one reading is read that way.  When more
// than one is valid, each reading is scored by the Japanese it gives:
// hiragana, full-width katakana, the full-width forms and punctuation of
// rows 1 and 3 and level-1 kanji count for it, the symbols of row 2 (and of
// the same blocks of Unicode) half as much, half-width katakana count for
// it only weakly as Shift-JIS or EUC-JP (EUC-JP's full-width forms read as
// Shift-JIS become runs of half-width katakana and "｣"), and accented Latin, Greek, Cyrillic, C1 controls, level-2
// kanji and the extension and user-defined cells count against it.  Shift-JIS is kept unless UTF-8 scores higher, and
// EUC-JP is taken only when it scores more than twice the reading kept, and two more; a table of ASCII alone, or one no
// reading fits, is Shift-JIS.

#include <cstdint>
#include <optional>
#include <string_view>

namespace volra::dos {

enum class TableEncoding { shiftJis, utf8, eucJp };

// The encoding a table-encoding option names: "shift-jis" (or "sjis",
// "cp932"), "utf-8" (or "utf8"), "euc-jp" (or "eucjp"), in any case; nothing
// for any other word.
[[nodiscard]] std::optional<TableEncoding> tableEncodingNamed(std::string_view name);

// True when CP932 assigns the double-byte character of lead and trail (the
// user-defined area included).
[[nodiscard]] bool cp932Assigned(unsigned char lead, unsigned char trail);

// The guess over a table's bytes, fed block by block.
class EncodingGuess {
 public:
  // Takes the next bytes of the table (none past its 0x1A mark).  False once
  // the guess can no longer change, neither UTF-8 nor EUC-JP being valid any
  // more (the table is then Shift-JIS): nothing more need be fed.
  bool feed(std::string_view bytes);
  // The reading chosen for the bytes fed, by the rules above; a reading with
  // a character cut short at the end is not valid.
  [[nodiscard]] TableEncoding reading() const;

  // One reading's state, for the rules and their tests: of the bytes taken
  // until feed returned false.
  struct Reading {
    bool valid = true;
    std::int64_t score = 0;
  };
  [[nodiscard]] Reading shiftJis() const;
  [[nodiscard]] Reading utf8() const;
  [[nodiscard]] Reading eucJp() const;

 private:
  void takeSjis(unsigned char b);
  void takeUtf8(unsigned char b);
  void takeEucJp(unsigned char b);
  [[nodiscard]] bool open() const;

  Reading sjis_;
  Reading utf8_;
  Reading euc_;
  unsigned char sjisLead_ = 0;  // a lead byte waiting for its trail byte
  int utf8Due_ = 0;             // continuation bytes still to come
  std::uint32_t utf8Point_ = 0;
  unsigned char utf8Low_ = 0x80;
  unsigned char utf8High_ = 0xBF;
  unsigned char eucFirst_ = 0;  // the first byte of a character under way
  int eucDue_ = 0;              // bytes still to come for it
  std::uint64_t fed_ = 0;       // bytes fed so far
  bool sawHigh_ = false;
};

// The guess over a whole table (up to its 0x1A mark, when it holds one).
[[nodiscard]] TableEncoding guessTableEncoding(std::string_view table);

}  // namespace volra::dos

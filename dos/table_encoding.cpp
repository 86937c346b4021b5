#include "dos/table_encoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "text/byte_scan.h"
#include "text/euc_jp.h"

namespace volra::dos {
namespace {

// What a character says of the reading that gives it.
constexpr int kJapanese = 4;       // kana, rows 1 and 3, level-1 kanji
constexpr int kSymbol = 2;         // the symbols of row 2: ※ → ○ ■ and so on
constexpr int kHalfWidth = 1;      // half-width katakana as Shift-JIS or EUC-JP
constexpr int kNeutral = 0;        // box drawing, NEC's row 13
constexpr int kAgainst = -2;       // what a Japanese table seldom holds
constexpr int kByteOrderMark = 8;  // UTF-8's own mark at the start
constexpr int kInvalid = -1000;    // not a character of the reading

struct Span {
  unsigned char from;
  unsigned char to;
  int points;
};

// The cells CP932 assigns under one lead byte, in trail-byte order.
struct LeadRow {
  unsigned char lead;
  std::array<Span, 7> spans;
  std::size_t count;
};

// The lead bytes whose rows CP932 assigns only in part, or whose cells are
// of more than one kind.  Every other lead byte of 0x81 to 0x9F and 0xE0 to
// 0xFC assigns every trail byte, with the points of leadPoints.
constexpr std::array<LeadRow, 9> kPartRows = {{
    {0x81,
     {{{0x40, 0x9E, kJapanese},  // row 1: full-width punctuation and forms
       {0x9F, 0xAC, kSymbol},    // row 2
       {0xB8, 0xBF, kSymbol},
       {0xC8, 0xCE, kSymbol},
       {0xDA, 0xE8, kSymbol},
       {0xF0, 0xF7, kSymbol},
       {0xFC, 0xFC, kSymbol}}},
     7},
    {0x82, {{{0x4F, 0x58, kJapanese}, {0x60, 0x79, kJapanese}, {0x81, 0x9A, kJapanese}, {0x9F, 0xF1, kJapanese}}}, 4},
    {0x83, {{{0x40, 0x96, kJapanese}, {0x9F, 0xB6, kAgainst}, {0xBF, 0xD6, kAgainst}}}, 3},  // katakana, Greek
    {0x84, {{{0x40, 0x60, kAgainst}, {0x70, 0x91, kAgainst}, {0x9F, 0xBE, kNeutral}}}, 3},   // Cyrillic, boxes
    {0x87, {{{0x40, 0x5D, kNeutral}, {0x5F, 0x75, kNeutral}, {0x7E, 0x9C, kNeutral}}}, 3},   // NEC's row 13
    {0x88, {{{0x9F, 0xFC, kJapanese}}}, 1},
    {0x98, {{{0x40, 0x72, kJapanese}, {0x9F, 0xFC, kAgainst}}}, 2},  // the end of level 1, level 2
    {0xEA, {{{0x40, 0xA4, kAgainst}}}, 1},
    {0xEE, {{{0x40, 0xEC, kAgainst}, {0xEF, 0xFC, kAgainst}}}, 2},
}};

// The points of a double-byte Shift-JIS character, kInvalid when CP932 does
// not assign it.
int sjisPoints(unsigned char lead, unsigned char trail) {
  if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return kInvalid;
  for (const LeadRow& row : kPartRows) {
    if (row.lead != lead) continue;
    for (std::size_t k = 0; k < row.count; ++k) {
      if (trail >= row.spans[k].from && trail <= row.spans[k].to) return row.spans[k].points;
    }
    return kInvalid;
  }
  if (lead >= 0x89 && lead <= 0x97) return kJapanese;                                     // level 1
  if ((lead >= 0x99 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xE9)) return kAgainst;  // level 2
  if (lead == 0xED || (lead >= 0xF0 && lead <= 0xFB)) return kAgainst;                    // extensions, user-defined
  if (lead == 0xFC) return trail <= 0x4B ? kAgainst : kInvalid;
  return kInvalid;  // 0x85, 0x86, 0xEB, 0xEC, 0xEF
}

int halfWidthPoints(unsigned char b) { return b >= 0xA6 ? kHalfWidth : kNeutral; }

// The points of a UTF-8 character.
int utf8Points(std::uint32_t c) {
  if (c >= 0x3000 && c <= 0x30FF) return kJapanese;  // CJK punctuation, kana
  if (c >= 0x4E00 && c <= 0x9FFF) return kJapanese;  // ideographs
  if (c >= 0xFF01 && c <= 0xFF9F) return kJapanese;  // full- and half-width forms
  // The punctuation, letterlike symbols, arrows, mathematical operators,
  // circled numbers, box drawing, shapes and signs of JIS X 0208's rows 1,
  // 2, 8 and 13.
  if ((c >= 0x2010 && c <= 0x203F) || (c >= 0x2100 && c <= 0x22FF) || (c >= 0x2460 && c <= 0x24FF) ||
      (c >= 0x2500 && c <= 0x26FF)) {
    return kSymbol;
  }
  if (c >= 0xA0 && c <= 0xBF) return kNeutral;      // Latin-1's symbols: ¥, £, ¬
  if (c >= 0x80 && c <= 0x7FF) return kAgainst;     // C1, accented Latin, Greek, Cyrillic and on
  if (c >= 0xE000 && c <= 0xF8FF) return kAgainst;  // private use
  if (c == 0xFEFF) return kAgainst;                 // the mark anywhere but at the start
  return kNeutral;
}

void add(EncodingGuess::Reading& reading, int points) {
  if (points == kInvalid) {
    reading.valid = false;
  } else {
    reading.score += points;
  }
}

char lowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool cp932Assigned(unsigned char lead, unsigned char trail) { return sjisPoints(lead, trail) != kInvalid; }

std::optional<TableEncoding> tableEncodingNamed(std::string_view name) {
  std::string word(name);
  std::transform(word.begin(), word.end(), word.begin(), lowerAscii);
  if (word == "shift-jis" || word == "sjis" || word == "cp932" || word == "shift_jis" || word == "shiftjis")
    return TableEncoding::shiftJis;
  if (word == "utf-8" || word == "utf8") return TableEncoding::utf8;
  if (word == "euc-jp" || word == "eucjp" || word == "euc_jp") return TableEncoding::eucJp;
  return std::nullopt;
}

void EncodingGuess::takeSjis(unsigned char b) {
  if (!sjis_.valid) return;
  if (sjisLead_ != 0) {
    add(sjis_, sjisPoints(sjisLead_, b));
    sjisLead_ = 0;
  } else if (b >= 0xA1 && b <= 0xDF) {
    add(sjis_, halfWidthPoints(b));
  } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
    sjisLead_ = b;
  } else if (b >= 0x80) {
    sjis_.valid = false;  // 0x80, 0xA0, 0xFD to 0xFF
  }
}

void EncodingGuess::takeUtf8(unsigned char b) {
  if (!utf8_.valid) return;
  if (utf8Due_ > 0) {
    if (b < utf8Low_ || b > utf8High_) {
      utf8_.valid = false;
      return;
    }
    utf8Low_ = 0x80;
    utf8High_ = 0xBF;
    utf8Point_ = (utf8Point_ << 6) | (b & 0x3F);
    if (--utf8Due_ == 0) {
      const bool mark = utf8Point_ == 0xFEFF && fed_ == 2;
      add(utf8_, mark ? kByteOrderMark : utf8Points(utf8Point_));
    }
    return;
  }
  if (b < 0x80) return;
  if (b >= 0xC2 && b <= 0xDF) {
    utf8Due_ = 1;
    utf8Point_ = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8Due_ = 2;
    utf8Point_ = b & 0x0F;
    if (b == 0xE0) utf8Low_ = 0xA0;   // no overlong form
    if (b == 0xED) utf8High_ = 0x9F;  // no surrogate
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8Due_ = 3;
    utf8Point_ = b & 0x07;
    if (b == 0xF0) utf8Low_ = 0x90;   // no overlong form
    if (b == 0xF4) utf8High_ = 0x8F;  // nothing beyond U+10FFFF
  } else {
    utf8_.valid = false;
  }
}

void EncodingGuess::takeEucJp(unsigned char b) {
  if (!euc_.valid) return;
  if (eucDue_ == 0) {
    if (b < 0x80) return;
    if (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) {
      eucFirst_ = b;
      eucDue_ = 1;
    } else if (b == 0x8F) {
      eucFirst_ = b;
      eucDue_ = 2;  // JIS X 0212
    } else {
      euc_.valid = false;
    }
    return;
  }
  --eucDue_;
  if (eucFirst_ == 0x8E) {
    add(euc_, b >= 0xA1 && b <= 0xDF ? halfWidthPoints(b) : kInvalid);
    return;
  }
  if (b < 0xA1 || b > 0xFE) {
    euc_.valid = false;
    return;
  }
  if (eucFirst_ == 0x8F) {
    if (eucDue_ == 0) add(euc_, kAgainst);
    return;
  }
  const int row = eucFirst_ - 0xA0;
  if (row >= 85) {
    add(euc_, kAgainst);  // the user-defined rows
    return;
  }
  const auto [lead, trail] = sjisOfJisCell(row, b - 0xA0);
  add(euc_, sjisPoints(lead, trail));
}

bool EncodingGuess::open() const { return utf8_.valid || euc_.valid; }

bool EncodingGuess::feed(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (!open()) return false;
    // Between characters under every reading, a run of bytes below 0x80
    // changes nothing: it is passed over eight bytes at a time.
    if (sjisLead_ == 0 && utf8Due_ == 0 && eucDue_ == 0) {
      const std::size_t high = byte_scan::findHigh(bytes, i);
      fed_ += high - i;
      i = high;
      if (i == bytes.size()) break;
    }
    const auto b = static_cast<unsigned char>(bytes[i++]);
    if (b >= 0x80) sawHigh_ = true;
    takeSjis(b);
    takeUtf8(b);
    takeEucJp(b);
    ++fed_;
  }
  return open();
}

EncodingGuess::Reading EncodingGuess::shiftJis() const {
  Reading r = sjis_;
  if (sjisLead_ != 0) r.valid = false;
  return r;
}

EncodingGuess::Reading EncodingGuess::utf8() const {
  Reading r = utf8_;
  if (utf8Due_ != 0) r.valid = false;
  return r;
}

EncodingGuess::Reading EncodingGuess::eucJp() const {
  Reading r = euc_;
  if (eucDue_ != 0) r.valid = false;
  return r;
}

TableEncoding EncodingGuess::reading() const {
  if (!sawHigh_) return TableEncoding::shiftJis;
  std::optional<TableEncoding> choice;
  std::int64_t kept = 0;
  if (const Reading s = shiftJis(); s.valid) {
    choice = TableEncoding::shiftJis;
    kept = s.score;
  }
  if (const Reading u = utf8(); u.valid && (!choice || u.score > kept)) {
    choice = TableEncoding::utf8;
    kept = u.score;
  }
  if (const Reading e = eucJp(); e.valid && (!choice || e.score > 2 * std::max<std::int64_t>(kept, 0) + 2)) {
    choice = TableEncoding::eucJp;
  }
  return choice.value_or(TableEncoding::shiftJis);
}

TableEncoding guessTableEncoding(std::string_view table) {
  EncodingGuess guess;
  (void)guess.feed(table.substr(0, table.find('\x1A')));
  return guess.reading();
}

}  // namespace volra::dos

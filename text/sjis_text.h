#pragma once
// Shift-JIS text: the one string type of the program, with its byte-wise and
// character-wise operations.
//
// Character rule: a byte in 0x81-0x9F or 0xE0-0xFC is a lead byte and takes
// the byte after it as its second byte; every other byte (ASCII, half-width
// katakana 0xA1-0xDF) is a character of its own.  Stepping never
// resynchronises: a text is always read from its first byte.
//
// Positions are 1-based in both units and 0 means "not found".  The cases
// called errors below end the run with "Illegal function call" (a thrown
// RunFailure); the program's own call sites never reach them.

#include <cstddef>
#include <string>
#include <string_view>

namespace volra {

class SjisText {
 public:
  static constexpr std::size_t kMaxBytes = 32767;

  SjisText() = default;
  // Copies `bytes`.  More than kMaxBytes bytes is an error.
  SjisText(std::string_view bytes);  // NOLINT: implicit on purpose
  SjisText(const char* bytes) : SjisText(std::string_view(bytes)) {}
  SjisText(const std::string& bytes) : SjisText(std::string_view(bytes)) {}
  // Takes `bytes` over without copying them; more than kMaxBytes bytes is an
  // error.
  SjisText(std::string&& bytes);

  const std::string& bytes() const { return bytes_; }
  std::string_view view() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }
  int size() const { return static_cast<int>(bytes_.size()); }
  // The byte at 0-based index i, as an unsigned value.
  unsigned char at(int i) const { return static_cast<unsigned char>(bytes_[static_cast<std::size_t>(i)]); }

  // Appends; a result longer than kMaxBytes is an error.
  SjisText& operator+=(const SjisText& more);

  friend bool operator==(const SjisText&, const SjisText&) = default;

 private:
  // These two build their result's bytes in place.
  friend SjisText operator+(const SjisText& a, const SjisText& b);
  friend SjisText toUpper(const SjisText& s);
  friend void toUpperInto(const SjisText& s, SjisText& out);

  std::string bytes_;
};

// Joins a and b; a result longer than kMaxBytes is an error.  A temporary a
// is appended to in place.
[[nodiscard]] SjisText operator+(const SjisText& a, const SjisText& b);
[[nodiscard]] SjisText operator+(SjisText&& a, const SjisText& b);

// True for 0x81-0x9F and 0xE0-0xFC.
[[nodiscard]] constexpr bool isLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The one step through Shift-JIS text: the bytes taken by the character that
// starts at byte offset i (i < s.size()), 2 for a lead byte with a byte after
// it, whatever that byte is (even a "." or a "\"), otherwise 1 (a lone lead
// byte at the end is a one-byte character).
[[nodiscard]] constexpr std::size_t charBytesAt(std::string_view s, std::size_t i) {
  return isLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// ---- Byte-wise ---------------------------------------------------------

// The first n bytes (all of s when n exceeds its length); n < 0 is an error.
[[nodiscard]] SjisText byteLeft(const SjisText& s, int n);
// len bytes from byte position start, clipped at the end of s;
// start < 1 or len < 0 is an error.  byteMid("ABCD", 3, 32767) == "CD".
[[nodiscard]] SjisText byteMid(const SjisText& s, int start, int len);
// The length of the longest run of whole characters at the start of s that
// fits in n bytes: a double-byte character that would straddle byte n is left
// out with all after it.  wholeCharBytes("AＢＣ", 4) == 3, where the first 4
// bytes would end inside "Ｃ".
[[nodiscard]] std::size_t wholeCharBytes(std::string_view s, std::size_t n);

// ---- Character-wise (double-byte aware) ---------------------------------

// Number of characters; a lone lead byte at the end is not counted.
[[nodiscard]] int charLength(const SjisText& s);
// len characters from character position start, clipped at the end of s
// (a negative len gives the rest of s).  start 0 is an error; a start beyond
// the end, or a negative start, gives the empty text.  A lone lead byte at the
// end counts here as a one-byte character.
[[nodiscard]] SjisText charMid(const SjisText& s, int start, int len);
// Character position of the first occurrence of find that begins on a
// character boundary at or after character position start, else 0.  An empty
// s gives 0; otherwise an empty find gives start (even beyond the end), and a
// start below 1 gives 0.  A match never ends inside a double-byte character:
// a find ending in a lone lead byte matches only at the very end of s.
// charFind("ＡＢ.LZH", ".") == 3, where the "." is byte 5.
[[nodiscard]] int charFind(const SjisText& s, const SjisText& find, int start = 1);

// ---- Other --------------------------------------------------------------

// ASCII a-z and the full-width ａ-ｚ (0x82 0x81-0x9A) become upper case;
// the second byte of a double-byte character is never taken for a letter.
[[nodiscard]] SjisText toUpper(const SjisText& s);
// Makes out toUpper(s) in the room out already has, so that a text reused
// line after line is not made again each time; out may be s itself.
void toUpperInto(const SjisText& s, SjisText& out);
// Without trailing blanks of both kinds; a lead byte left alone at the end is
// dropped too, together with the blanks before it.  "ABC　 " gives "ABC".
[[nodiscard]] SjisText trimRight(const SjisText& s);

}  // namespace volra

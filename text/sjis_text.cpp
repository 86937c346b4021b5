#include "text/sjis_text.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "text/byte_scan.h"
#include "text/run_stop.h"

namespace volra {
namespace {

[[noreturn]] void illegalFunctionCall() { throw RunFailure{"Illegal function call"}; }

// Byte offset of character position pos (1-based, pos >= 1), counting a lone
// lead byte at the end as a character; s.size() when pos lies beyond the end.
std::size_t offsetOfChar(std::string_view s, int pos) {
  std::size_t i = 0;
  for (int c = 1; c < pos && i < s.size(); ++c) i += charBytesAt(s, i);
  return std::min(i, s.size());
}

bool isFullWidthBlank(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0x81 && static_cast<unsigned char>(s[i + 1]) == 0x40;
}

// The bytes of a new text, which the limit allows.
template <typename Bytes>
Bytes&& withinLimit(Bytes&& bytes) {
  if (bytes.size() > SjisText::kMaxBytes) illegalFunctionCall();
  return std::forward<Bytes>(bytes);
}

// toUpper on the bytes of a text, where they stand.
void upperCaseInPlace(char* const bytes, const std::size_t size) {
  std::size_t i = 0;  // always the start of a character
  while (i < size) {
    // Eight bytes below 0x80 are eight one-byte characters: their a-z are
    // found and changed all at once.  The last bytes are read as the text's
    // last eight, and those of them before i, already done and perhaps
    // second bytes, are left out as zeros.
    if (size >= byte_scan::kWordBytes) {
      const std::size_t at = std::min(i, size - byte_scan::kWordBytes);
      const std::uint64_t word = byte_scan::wordAt(bytes + at);
      const std::uint64_t rest = byte_scan::marksFrom(word, i - at);
      if (byte_scan::highBytes(rest) == 0) {
        // A mark is 0x80, and 0x80 >> 2 the 0x20 between "a" and "A".
        byte_scan::putWord(bytes + at, word - (byte_scan::bytesWithin(rest, 'a', 'z') >> 2));
        i = at + byte_scan::kWordBytes;
        continue;
      }
    }
    // Otherwise character by character up to the end of those eight bytes.
    const std::size_t stop = std::min(size, i + byte_scan::kWordBytes);
    while (i < stop) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (isLeadByte(b)) {
        if (i + 1 == size) return;  // a lone lead byte at the end stays as it is
        // The second byte is never a letter of its own.
        const auto t = static_cast<unsigned char>(bytes[i + 1]);
        if (b == 0x82 && t >= 0x81 && t <= 0x9A) bytes[i + 1] = static_cast<char>(t - 0x21);
        i += 2;
      } else {
        if (b >= 'a' && b <= 'z') bytes[i] = static_cast<char>(b - 'a' + 'A');
        i += 1;
      }
    }
  }
}

}  // namespace

SjisText::SjisText(std::string_view bytes) : bytes_(withinLimit(bytes)) {}

SjisText::SjisText(std::string&& bytes) : bytes_(withinLimit(std::move(bytes))) {}

SjisText& SjisText::operator+=(const SjisText& more) {
  if (bytes_.size() + more.bytes_.size() > kMaxBytes) illegalFunctionCall();
  bytes_ += more.bytes_;
  return *this;
}

SjisText operator+(const SjisText& a, const SjisText& b) {
  const std::size_t size = a.view().size() + b.view().size();
  if (size > SjisText::kMaxBytes) illegalFunctionCall();
  SjisText joined;
  joined.bytes_.reserve(size);
  joined.bytes_.append(a.bytes_).append(b.bytes_);
  return joined;
}

SjisText operator+(SjisText&& a, const SjisText& b) {
  a += b;
  return std::move(a);
}

// ---- Byte-wise ---------------------------------------------------------

SjisText byteLeft(const SjisText& s, int n) {
  if (n < 0) illegalFunctionCall();
  return SjisText(s.view().substr(0, static_cast<std::size_t>(n)));
}

SjisText byteMid(const SjisText& s, int start, int len) {
  if (start < 1 || len < 0) illegalFunctionCall();
  const auto from = static_cast<std::size_t>(start - 1);
  if (from >= s.view().size()) return SjisText();
  return SjisText(s.view().substr(from, static_cast<std::size_t>(len)));
}

std::size_t wholeCharBytes(std::string_view s, std::size_t n) {
  // Bytes below 0x80 are characters of their own: when the first n are, so
  // many are whole (or all of s when it is shorter).
  const std::size_t head = std::min(n, s.size());
  if (byte_scan::findHigh(s.substr(0, head), 0) == head) return head;
  std::size_t keep = 0;
  while (keep < s.size() && keep + charBytesAt(s, keep) <= n) keep += charBytesAt(s, keep);
  return keep;
}

// ---- Character-wise ----------------------------------------------------

int charLength(const SjisText& s) {
  const std::string_view text = s.view();
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n = charBytesAt(text, i);
    if (n == 1 && isLeadByte(static_cast<unsigned char>(text[i]))) break;  // lone lead byte at the end
    i += n;
    ++count;
  }
  return count;
}

SjisText charMid(const SjisText& s, int start, int len) {
  if (start == 0) illegalFunctionCall();
  if (start < 0) return SjisText();
  const std::string_view text = s.view();
  const std::size_t from = offsetOfChar(text, start);
  if (from >= text.size()) return SjisText();
  std::size_t to = from;
  if (len < 0) {
    to = text.size();
  } else {
    for (int c = 0; c < len && to < text.size(); ++c) to += charBytesAt(text, to);
  }
  return SjisText(text.substr(from, to - from));
}

int charFind(const SjisText& s, const SjisText& find, int start) {
  const std::string_view text = s.view();
  const std::string_view pattern = find.view();
  if (text.empty()) return 0;
  if (pattern.empty()) return start;
  if (start < 1) return 0;
  // A find that ends in a lone lead byte would take the byte after the match
  // as its second byte; such a match counts only at the very end of s.
  std::size_t last = 0;
  for (std::size_t j = 0; j < pattern.size(); j += charBytesAt(pattern, j)) last = j;
  const bool endsOnBoundary = !(last + 1 == pattern.size() && isLeadByte(static_cast<unsigned char>(pattern[last])));
  int pos = 1;
  std::size_t i = 0;
  for (; pos < start && i < text.size(); ++pos) i += charBytesAt(text, i);
  for (; i < text.size(); ++pos) {
    if (text.size() - i < pattern.size()) return 0;
    if (text[i] == pattern[0] && text.compare(i, pattern.size(), pattern) == 0 &&
        (endsOnBoundary || i + pattern.size() == text.size())) {
      return pos;
    }
    i += charBytesAt(text, i);
  }
  return 0;
}

// ---- Other --------------------------------------------------------------

SjisText toUpper(const SjisText& s) {
  SjisText out = s;
  upperCaseInPlace(out.bytes_.data(), out.bytes_.size());
  return out;
}

void toUpperInto(const SjisText& s, SjisText& out) {
  out.bytes_ = s.bytes_;
  upperCaseInPlace(out.bytes_.data(), out.bytes_.size());
}

SjisText trimRight(const SjisText& s) {
  // Blanks can only be told from trail bytes by stepping from the start.
  const std::string_view text = s.view();
  std::size_t keep = 0;  // end of the last character that stays
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n = charBytesAt(text, i);
    const bool blank = text[i] == ' ' || isFullWidthBlank(text, i);
    const bool loneLead = n == 1 && isLeadByte(static_cast<unsigned char>(text[i]));
    i += n;
    if (!blank && !loneLead) keep = i;
  }
  return SjisText(text.substr(0, keep));
}

}  // namespace volra

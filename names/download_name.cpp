#include "names/download_name.h"

#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string_view>

namespace volra {
namespace {

// Bytes the number reader skips wherever they stand, also between digits.
bool isIgnored(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The full-width digits ０ to ９ are 0x82 0x4F to 0x82 0x58.
constexpr unsigned char kFullWidthDigitLead = 0x82;
constexpr unsigned char kFullWidthZeroTrail = 0x4F;

// The digit value of the character starting at byte i, or -1 when it is not a
// digit; `width` receives the character's bytes.
int digitAt(std::string_view s, std::size_t i, std::size_t& width) {
  const auto b = static_cast<unsigned char>(s[i]);
  width = charBytesAt(s, i);
  if (width == 2) {
    const auto t = static_cast<unsigned char>(s[i + 1]);
    if (b == kFullWidthDigitLead && t >= kFullWidthZeroTrail && t <= kFullWidthZeroTrail + 9) {
      return t - kFullWidthZeroTrail;
    }
    return -1;
  }
  return b >= '0' && b <= '9' ? b - '0' : -1;
}

// readMonth on bytes, so that the download name reads its two month bytes
// where they stand.
std::int32_t readMonthOf(std::string_view s) {
  // Two digits, as a month mostly is, read as the whole reader below would.
  if (s.size() == 2 && s[0] >= '0' && s[0] <= '9' && s[1] >= '0' && s[1] <= '9')
    return (s[0] - '0') * 10 + (s[1] - '0');
  // Deliberately the MS-DOS tool's number reader, not two digits: " 7" gives 7, "-1" a name the file system refuses.
  // The integer part saturates above this bound, which lies beyond every
  // 32-bit value, so that a long run of digits cannot overflow.
  constexpr std::int64_t kSaturated = std::int64_t{1} << 33;
  std::int64_t whole = 0;
  int firstFraction = 0;        // the first digit after the point
  bool fractionBeyond = false;  // a non-zero digit after the first
  int fractionDigits = 0;
  bool negative = false;
  bool signAllowed = true;
  bool pointSeen = false;

  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (isIgnored(c)) {
      ++i;
      continue;
    }
    if (signAllowed && (c == '-' || c == '+')) {
      negative = c == '-';
      signAllowed = false;
      ++i;
      continue;
    }
    signAllowed = false;
    if (c == '.' && !pointSeen) {
      pointSeen = true;
      ++i;
      continue;
    }
    std::size_t width = 1;
    const int digit = digitAt(s, i, width);
    if (digit < 0) break;  // "&", a letter, a second point: the number ends
    if (!pointSeen) {
      whole = whole >= kSaturated ? kSaturated : whole * 10 + digit;
    } else if (fractionDigits++ == 0) {
      firstFraction = digit;
    } else if (digit != 0) {
      fractionBeyond = true;
    }
    i += width;
  }

  // Round to the nearest integer, a tie going to the even neighbour.
  if (firstFraction > 5 || (firstFraction == 5 && (fractionBeyond || whole % 2 == 1))) ++whole;
  const std::int64_t value = negative ? -whole : whole;
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value < kMin ? kMin : value > kMax ? kMax : value);
}

// Upper-case hexadecimal digits of n's 32-bit two's complement without
// leading zeros (at least one digit) into `out`; gives their number.
constexpr std::size_t kHexDigits = 8;
std::size_t writeHex(std::int32_t n, char (&out)[kHexDigits]) {
  auto bits = static_cast<std::uint32_t>(n);
  char reversed[kHexDigits];
  std::size_t count = 0;
  do {
    reversed[count++] = "0123456789ABCDEF"[bits & 0xF];
    bits >>= 4;
  } while (bits != 0);
  for (std::size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

// byteMid's cut on bytes: len bytes from byte position start (1-based),
// clipped at the end, none when start lies beyond it.
std::string_view byteCut(std::string_view s, std::size_t start, std::size_t len) {
  return start - 1 < s.size() ? s.substr(start - 1, len) : std::string_view();
}

}  // namespace

std::int32_t readMonth(const SjisText& field) { return readMonthOf(field.view()); }

SjisText hexText(std::int32_t n) {
  char digits[kHexDigits];
  return SjisText(std::string_view(digits, writeHex(n, digits)));
}

SjisText downloadName(std::string_view date, std::string_view time) {
  char month[kHexDigits];
  const std::string_view monthDigits(month, writeHex(readMonthOf(byteCut(date, 4, 2)), month));
  // At most 1 + 1 + 8 + 2 + 2 + 1 + 1 + 1 + 2 bytes.
  char name[19];
  if (date.size() >= 8 && time.size() >= 8) {
    // No cut is clipped: the bytes are taken where they stand.
    char* to = name;
    *to++ = 'X';
    *to++ = date[1];
    for (const char c : monthDigits) *to++ = c;
    for (const char c : {date[6], date[7], time[0], time[1], time[3], '.', time[4], time[6], time[7]}) *to++ = c;
    return SjisText(std::string_view(name, static_cast<std::size_t>(to - name)));
  }
  const std::string_view parts[] = {
      "X", byteCut(date, 2, 1), monthDigits,        byteCut(date, 7, 2), byteCut(time, 1, 2), byteCut(time, 4, 1),
      ".", byteCut(time, 5, 1), byteCut(time, 7, 2)};
  std::size_t size = 0;
  for (const std::string_view part : parts) {
    for (const char c : part) name[size++] = c;
  }
  return SjisText(std::string_view(name, size));
}

}  // namespace volra

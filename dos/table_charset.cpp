#include "dos/table_charset.h"

#include <array>
#include <cstdint>

#include "dos/table_encoding.h"
#include "text/byte_scan.h"
#include "text/euc_jp.h"
#include "text/sjis_text.h"

namespace volra::dos {
namespace {

struct Variant {
  std::string_view utf8;
  std::string_view sjis;
};

// The characters the JIS mapping (glibc's CP932 among others) and
// Microsoft's give different code points, each with the CP932 cell it
// stands for.  Two of them would otherwise become ASCII: ¥ (0x5C, the
// separator) and ‾ (0x7E).
constexpr std::array<Variant, 9> kVariants = {{
    {"\xE3\x80\x9C", "\x81\x60"},  // 〜 WAVE DASH
    {"\xE2\x80\x96", "\x81\x61"},  // ‖ DOUBLE VERTICAL LINE
    {"\xE2\x88\x92", "\x81\x7C"},  // − MINUS SIGN
    {"\xE2\x80\x94", "\x81\x5C"},  // — EM DASH
    {"\xC2\xA2", "\x81\x91"},      // ¢
    {"\xC2\xA3", "\x81\x92"},      // £
    {"\xC2\xAC", "\x81\xCA"},      // ¬
    {"\xC2\xA5", "\x81\x8F"},      // ¥
    {"\xE2\x80\xBE", "\x81\x50"},  // ‾ OVERLINE
}};

// The bytes of the well-formed UTF-8 character at the start of s, 0 when it
// does not start with one.
std::size_t utf8CharAt(std::string_view s) {
  const auto b = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[k]);
    if (c < low || c > high) return 0;
    low = 0x80;
    high = 0xBF;
  }
  return n;
}

std::size_t asciiBytes(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8) n += static_cast<unsigned char>(c) < 0x80 ? 1 : 0;
  return n;
}

// The single bytes below 0x80 of Shift-JIS text (trail bytes not counted).
std::size_t sjisAsciiChars(std::string_view sjis) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < sjis.size();) {
    const std::size_t step = charBytesAt(sjis, i);
    if (step == 1 && static_cast<unsigned char>(sjis[i]) < 0x80) ++n;
    i += step;
  }
  return n;
}

bool holdsVariant(std::string_view line) {
  for (const Variant& v : kVariants) {
    if (line.find(v.utf8) != std::string_view::npos) return true;
  }
  return false;
}

// One UTF-8 character that is not ASCII, made Shift-JIS.
std::string oneCharToSjis(std::string_view c, const Utf8ToSjis& convert) {
  for (const Variant& v : kVariants) {
    if (c == v.utf8) return std::string(v.sjis);
  }
  const std::optional<std::string> got = convert(c);
  if (!got || got->empty() || sjisAsciiChars(*got) != 0) return "?";
  return *got;
}

}  // namespace

std::string utf8LineToSjis(std::string_view line, const Utf8ToSjis& convert) {
  if (byte_scan::findHigh(line, 0) == line.size()) return std::string(line);
  // The whole line at once, when it holds no variant and its ASCII stays
  // all the ASCII there is.
  if (!holdsVariant(line)) {
    if (std::optional<std::string> whole = convert(line); whole && sjisAsciiChars(*whole) == asciiBytes(line)) {
      return *whole;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t n = utf8CharAt(line.substr(i));
    if (n == 0) {
      out += '?';
      ++i;
    } else if (n == 1) {
      out += line[i++];
    } else {
      out += oneCharToSjis(line.substr(i, n), convert);
      i += n;
    }
  }
  return out;
}

std::string eucJpLineToSjis(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b < 0x80) {
      out += line[i++];
      continue;
    }
    const auto next = [&](std::size_t k) -> unsigned char {
      return i + k < line.size() ? static_cast<unsigned char>(line[i + k]) : 0;
    };
    const auto euc = [](unsigned char c) { return c >= 0xA1 && c <= 0xFE; };
    if (b == 0x8E && next(1) >= 0xA1 && next(1) <= 0xDF) {
      out += static_cast<char>(next(1));
      i += 2;
    } else if (b == 0x8F && euc(next(1)) && euc(next(2))) {
      out += '?';  // JIS X 0212: none of it in CP932's own cells
      i += 3;
    } else if (euc(b) && euc(next(1))) {
      const int row = b - 0xA0;
      const int cell = next(1) - 0xA0;
      const auto [lead, trail] = sjisOfJisCell(row, cell);
      if (row <= 84 && cp932Assigned(lead, trail)) {
        out += static_cast<char>(lead);
        out += static_cast<char>(trail);
      } else {
        out += '?';
      }
      i += 2;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

}  // namespace volra::dos

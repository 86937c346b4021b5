#include "terminal/terminal_glyph.h"

#include <optional>
#include <string>

namespace volra {
namespace {

// The first code point of UTF-8 text known to be valid.
char32_t firstCodePoint(const std::string& utf8) {
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
  if (b(0) < 0x80) return b(0);
  if (b(0) < 0xE0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (b(0) < 0xF0) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// East Asian Wide and Fullwidth ranges that CP932's double-byte characters
// map into: every terminal shows these two columns wide.
bool isSurelyWide(char32_t c) {
  return (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
}

}  // namespace

TerminalGlyph terminalGlyph(std::string_view character, TerminalCharset charset, const Cp932Converter& cp932) {
  const auto first = static_cast<unsigned char>(character[0]);
  const std::string unshown(character.size(), '?');
  if (character.size() == 1) {
    if (first >= 0x20 && first <= 0x7E) return {std::string(character), true};
    if (first < 0xA1 || first > 0xDF) return {unshown, true};  // half-width katakana only
  }
  if (charset == TerminalCharset::shiftJis) return {std::string(character), true};
  const std::optional<std::string> utf8 = cp932.toUtf8(character);
  if (!utf8 || utf8->empty()) return {unshown, true};
  const bool widthCertain = character.size() == 1 || isSurelyWide(firstCodePoint(*utf8));
  if (charset == TerminalCharset::utf8) return {*utf8, widthCertain};
  const std::optional<std::string> euc = cp932.toEucJp(character);
  if (!euc) return {unshown, true};
  return {*euc, widthCertain};
}

}  // namespace volra

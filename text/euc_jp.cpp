#include "text/euc_jp.h"

namespace volra {
namespace {

// JIS X 0208 rows as EUC-JP holds them: 1 to 8 and 16 to 84.
bool plainRow(int row) { return row >= 1 && row <= 84 && (row <= 8 || row >= 16); }

}  // namespace

// Shift-JIS and EUC-JP are two arrangements of the same JIS X 0201 and
// JIS X 0208 cells, so the conversion is arithmetic; a cell outside the rows
// EUC-JP holds (the NEC and IBM extensions, the user-defined area) has none.
std::optional<std::string> sjisToEucJp(std::string_view cp932) {
  std::string out;
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    const int b = static_cast<unsigned char>(cp932[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (b >= 0xA1 && b <= 0xDF) {
      out += '\x8E';
      out += static_cast<char>(b);
    } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) {
      if (i + 1 >= cp932.size()) return std::nullopt;
      const int t = static_cast<unsigned char>(cp932[++i]);
      if (t < 0x40 || t == 0x7F || t > 0xFC) return std::nullopt;
      int row = (b <= 0x9F ? b - 0x81 : b - 0xC1) * 2 + 1;
      int cell = 0;
      if (t >= 0x9F) {
        ++row;
        cell = t - 0x9E;
      } else {
        cell = t - 0x3F - (t >= 0x80 ? 1 : 0);
      }
      if (!plainRow(row)) return std::nullopt;
      out += static_cast<char>(row + 0xA0);
      out += static_cast<char>(cell + 0xA0);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> eucJpToSjis(std::string_view euc) {
  std::string out;
  for (std::size_t i = 0; i < euc.size(); ++i) {
    const int b = static_cast<unsigned char>(euc[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      continue;
    }
    if (i + 1 >= euc.size()) return std::nullopt;
    const int t = static_cast<unsigned char>(euc[++i]);
    if (b == 0x8E) {
      if (t < 0xA1 || t > 0xDF) return std::nullopt;
      out += static_cast<char>(t);
      continue;
    }
    if (b < 0xA1 || b > 0xFE || t < 0xA1 || t > 0xFE) return std::nullopt;
    const int row = b - 0xA0;
    const int cell = t - 0xA0;
    if (!plainRow(row)) return std::nullopt;
    const auto [lead, trail] = sjisOfJisCell(row, cell);
    out += static_cast<char>(lead);
    out += static_cast<char>(trail);
  }
  return out;
}

// True when the EUC-JP bytes are characters of JIS X 0201 and JIS X 0208
// alone: ASCII, half-width katakana (0x8E and a byte), and two bytes of
// 0xA1 to 0xFE in the rows 1 to 8 and 16 to 84.  The rest of what EUC-JP-MS
// gives (NEC's row 13, the user-defined rows 85 to 94, and JIS X 0212 after
// 0x8F, where the IBM extensions land) no EUC-JP terminal shows.
bool isJisEucJp(std::string_view euc) {
  for (std::size_t i = 0; i < euc.size();) {
    const auto b = static_cast<unsigned char>(euc[i]);
    if (b < 0x80) {
      i += 1;
      continue;
    }
    if (i + 1 >= euc.size()) return false;
    const auto second = static_cast<unsigned char>(euc[i + 1]);
    if (b == 0x8E) {
      if (second < 0xA1 || second > 0xDF) return false;
    } else {
      const int row = b - 0xA0;
      if (b < 0xA1 || b > 0xFE || second < 0xA1 || second > 0xFE) return false;
      if (row > 84 || (row > 8 && row < 16)) return false;
    }
    i += 2;
  }
  return true;
}

}  // namespace volra

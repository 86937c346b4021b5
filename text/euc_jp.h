#pragma once
// Shift-JIS and EUC-JP as two arrangements of the same JIS X 0201 and
// JIS X 0208 cells, converted by arithmetic, for a host without a converter
// of its own for EUC-JP.  Every cell of the rows EUC-JP holds converts,
// assigned or not; a cell outside them (the NEC and IBM extensions, the
// user-defined area) has no form in the other.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace volra {

// The Shift-JIS lead and trail bytes of the JIS X 0208 cell of row and cell
// (each 1 to 94): sjisOfJisCell(38, 92) is {0x93, 0xFA} (日).
[[nodiscard]] constexpr std::pair<unsigned char, unsigned char> sjisOfJisCell(int row, int cell) {
  const int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
  const int trail = row % 2 == 1 ? cell + 0x3F + (cell >= 64 ? 1 : 0) : cell + 0x9E;
  return {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
}

// The EUC-JP form of Shift-JIS bytes, or nothing when any of them has none
// (a cell outside rows 1 to 8 and 16 to 84, a lead byte without its second
// byte).  sjisToEucJp("\x93\xfa") == "\xc6\xfc" (日).
[[nodiscard]] std::optional<std::string> sjisToEucJp(std::string_view sjis);
// The Shift-JIS form of EUC-JP bytes, or nothing when any of them has none.
[[nodiscard]] std::optional<std::string> eucJpToSjis(std::string_view eucJp);

// True when the EUC-JP bytes are characters of JIS X 0201 and JIS X 0208
// alone: ASCII, half-width katakana (0x8E and a byte), and two bytes of 0xA1
// to 0xFE in the rows 1 to 8 and 16 to 84, the cells sjisToEucJp gives.
// isJisEucJp("\xad\xa1") is false (NEC's row 13).
[[nodiscard]] bool isJisEucJp(std::string_view eucJp);

}  // namespace volra

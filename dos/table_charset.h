#pragma once
// A table line in UTF-8 or EUC-JP made Shift-JIS, a character at a time
// where it must be: a character Shift-JIS lacks becomes "?", and no
// character that is not ASCII ever becomes an ASCII byte, so a converted
// name never holds a separator ("\", "/", ":"), a wildcard or a blank its
// table did not hold.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace volra::dos {

// UTF-8 to Shift-JIS, nothing when the text does not convert as a whole:
// the host's converter.
using Utf8ToSjis = std::function<std::optional<std::string>(std::string_view utf8)>;

// The Shift-JIS form of a UTF-8 line.  The characters where the JIS and the
// Microsoft mappings differ take CP932's full-width cells (U+301C 〜 and
// U+FF5E ～ both give 0x8160, U+00A5 ¥ gives ￥ 0x818F, U+203E ‾ gives ￣
// 0x8150, and so on); every other character goes through convert, and one
// it does not convert, or converts to an ASCII byte, becomes "?", as does
// each byte that is not UTF-8.
[[nodiscard]] std::string utf8LineToSjis(std::string_view line, const Utf8ToSjis& convert);

// The Shift-JIS form of an EUC-JP line: JIS X 0201 and the JIS X 0208 cells
// CP932 assigns (NEC's row 13 included) cell for cell; a JIS X 0212 or
// user-defined character, or a byte that is not EUC-JP, becomes "?".
[[nodiscard]] std::string eucJpLineToSjis(std::string_view line);

}  // namespace volra::dos

#pragma once
// The terminal's character set, and the CP932 conversions that showing and
// typing Japanese on a UTF-8 or EUC-JP terminal need.  The conversions belong
// to the operating system; the terminal logic is handed them.

#include <optional>
#include <string>
#include <string_view>

namespace volra {

// How the terminal encodes characters: UTF-8, EUC-JP, or the program's own
// Shift-JIS bytes passed through unchanged.
enum class TerminalCharset { utf8, eucJp, shiftJis };

// The terminal charset a codeset names, in any case and with or without "-"
// and "_": Shift-JIS for SHIFT_JIS, SJIS, CP932 and WINDOWS-31J; EUC-JP for
// EUC-JP (eucJP, also EUC-JP-MS and UJIS); UTF-8 for every other codeset
// and for none ("ANSI_X3.4-1968", the C locale's, included), since a
// terminal that shows ASCII alone is rare and UTF-8 is what most are.
[[nodiscard]] TerminalCharset charsetOfCodeset(std::string_view codeset);
// The charset of the codeset a locale name gives after its ".", without a
// "@modifier": EUC-JP for "ja_JP.eucJP", UTF-8 for "C".
[[nodiscard]] TerminalCharset charsetOfLocaleName(std::string_view name);
// The locale name in force for character types: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty, or the empty name.
[[nodiscard]] std::string_view ctypeLocaleName();

class Cp932Converter {
 public:
  virtual ~Cp932Converter() = default;
  // The UTF-8 form of CP932 bytes, or nothing when any of them does not convert.
  [[nodiscard]] virtual std::optional<std::string> toUtf8(std::string_view cp932) const = 0;
  // The CP932 form of UTF-8 bytes, or nothing when any of them does not
  // convert (invalid UTF-8, or a character CP932 lacks).
  [[nodiscard]] virtual std::optional<std::string> fromUtf8(std::string_view utf8) const = 0;
  // The EUC-JP form of CP932 bytes (JIS X 0201 and JIS X 0208 only), or
  // nothing when any of them has none: the NEC and IBM extensions ("①",
  // "㈱") and the user-defined area have no place in EUC-JP.
  [[nodiscard]] virtual std::optional<std::string> toEucJp(std::string_view cp932) const = 0;
  // The CP932 form of EUC-JP bytes, or nothing when any of them is not an
  // EUC-JP character that toEucJp could give.
  [[nodiscard]] virtual std::optional<std::string> fromEucJp(std::string_view eucJp) const = 0;
};

}  // namespace volra

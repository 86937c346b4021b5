#pragma once
// The terminal's character set, and the CP932 conversion that showing and
// typing Japanese on a UTF-8 terminal needs.  The conversion belongs to the
// operating system; the terminal logic is handed one.

#include <optional>
#include <string>
#include <string_view>

namespace volra {

// How the terminal encodes characters: UTF-8, or the program's own Shift-JIS
// bytes passed through unchanged.
enum class TerminalCharset { utf8, shiftJis };

class Cp932Converter {
 public:
  virtual ~Cp932Converter() = default;
  // The UTF-8 form of CP932 bytes, or nothing when any of them does not convert.
  [[nodiscard]] virtual std::optional<std::string> toUtf8(std::string_view cp932) const = 0;
  // The CP932 form of UTF-8 bytes, or nothing when any of them does not
  // convert (invalid UTF-8, or a character CP932 lacks).
  [[nodiscard]] virtual std::optional<std::string> fromUtf8(std::string_view utf8) const = 0;
};

}  // namespace volra

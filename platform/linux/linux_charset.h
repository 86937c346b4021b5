#pragma once
// Conversion between the program's Shift-JIS (CP932) and the host's UTF-8
// and EUC-JP, through glibc's iconv, and the terminal charset the user's
// locale names.

#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal_charset.h"

namespace volra::linux_host {

// The UTF-8 form of CP932 bytes, or nothing when any of them does not convert.
std::optional<std::string> cp932ToUtf8(std::string_view cp932);
// The CP932 form of UTF-8 bytes, or nothing when any of them does not convert
// (invalid UTF-8, or a character CP932 lacks).
std::optional<std::string> utf8ToCp932(std::string_view utf8);

// The conversions to and from UTF-8 and EUC-JP, for the terminal logic.
const Cp932Converter& iconvCp932();

// The charset of the user's locale (LC_ALL, LC_CTYPE, LANG, the first one
// set), read without changing the program's own locale: the locale's own
// codeset, or, when that locale is not installed, the codeset its name gives
// after the "." ("ja_JP.eucJP": EUC-JP).
TerminalCharset localeCharset();

}  // namespace volra::linux_host

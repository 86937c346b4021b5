#pragma once
// Conversions between the program's Shift-JIS (code page 932), the UTF-16 of
// Windows names and consoles, and UTF-8, through the system's own converter
// (MultiByteToWideChar and WideCharToMultiByte).  Windows side of the
// platform.
//
// A conversion refuses what does not convert: bytes that are no character of
// code page 932 (an unassigned code, a lead byte without its second byte),
// and characters code page 932 lacks (no "best fit" stand-in such as "a" for
// "à").  Where several codes of code page 932 stand for one character (the
// NEC and IBM duplicates), the way back gives the system's preferred code, so
// a name can come back from the host in another code than it went in.

#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal_charset.h"

namespace volra::windows_host {

// True when every character of text is ASCII (below 0x80), which each of
// the conversions below leaves as it is.
[[nodiscard]] bool isAscii(std::string_view text);
[[nodiscard]] bool isAscii(std::wstring_view text);

[[nodiscard]] std::optional<std::wstring> cp932ToWide(std::string_view cp932);
[[nodiscard]] std::optional<std::string> wideToCp932(std::wstring_view wide);

// UTF-8 and UTF-16; unpaired surrogates and invalid UTF-8 do not convert.
[[nodiscard]] std::optional<std::wstring> utf8ToWide(std::string_view utf8);
[[nodiscard]] std::optional<std::string> wideToUtf8(std::wstring_view wide);
// Sets utf8 to the UTF-8 of a name the system gave, an ASCII one (as most
// are) without the converter; false when it is no valid UTF-16.
[[nodiscard]] bool systemNameToUtf8(std::wstring_view wide, std::string& utf8);

[[nodiscard]] std::optional<std::string> cp932ToUtf8(std::string_view cp932);
[[nodiscard]] std::optional<std::string> utf8ToCp932(std::string_view utf8);

// The two conversions above and the EUC-JP arithmetic of text/euc_jp.h, for
// the terminal logic.
[[nodiscard]] const Cp932Converter& windowsCp932();

}  // namespace volra::windows_host

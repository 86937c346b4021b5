/*
 * Converts text between code page 932, UTF-16 and UTF-8 through two helpers, toWide and fromWide,
 * which take the code page as an argument. The system converter has UTF-16 on one side of every
 * call, so cp932ToUtf8 and utf8ToCp932 chain two conversions through a wide string. A failure at
 * either step comes back as nullopt, while an empty text converts to an empty text. The object
 * windowsCp932 hands out holds no state and only forwards to free functions.
 */
#include "platform/windows/windows_charset.h"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "text/euc_jp.h"

namespace volra::windows_host {
namespace {

constexpr UINT kShiftJis = 932;

// Texts are at most a few tens of kilobytes; anything longer than an int
// counts does not convert.
bool fitsInt(std::size_t n) { return n <= static_cast<std::size_t>(INT_MAX); }

// Calls the converter twice, first without a buffer to learn the length, then to fill a string of
// that length. The converter reports a length of 0 as an error, so empty input is answered before
// it is asked. No terminator is counted, because the length is passed: the bytes 82 A0 give n = 1.
std::optional<std::wstring> toWide(UINT codePage, std::string_view in) {
  if (in.empty()) return std::wstring();
  if (!fitsInt(in.size())) return std::nullopt;
  const int inSize = static_cast<int>(in.size());
  const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), inSize, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  if (::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), inSize, out.data(), n) != n) return std::nullopt;
  return out;
}

std::optional<std::string> fromWide(UINT codePage, std::wstring_view in) {
  if (in.empty()) return std::string();
  if (!fitsInt(in.size())) return std::nullopt;
  const int inSize = static_cast<int>(in.size());
  // UTF-8 takes neither flag nor default character, and reports an unpaired
  // surrogate by WC_ERR_INVALID_CHARS; code page 932 reports a character it
  // lacks through usedDefault.
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
  const int n = ::WideCharToMultiByte(codePage, flags, in.data(), inSize, nullptr, 0, nullptr, usedDefaultOut);
  // For code page 932 a positive n is not yet success: a character it lacks is counted as the
  // default character, and only usedDefault tells. For UTF-8 no pointer is passed, so usedDefault
  // stays FALSE.
  if (n <= 0 || usedDefault) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  if (::WideCharToMultiByte(codePage, flags, in.data(), inSize, out.data(), n, nullptr, usedDefaultOut) != n ||
      usedDefault) {
    return std::nullopt;
  }
  return out;
}

class SystemCp932 final : public Cp932Converter {
 public:
  std::optional<std::string> toUtf8(std::string_view cp932) const override { return cp932ToUtf8(cp932); }
  std::optional<std::string> fromUtf8(std::string_view utf8) const override { return utf8ToCp932(utf8); }
  std::optional<std::string> toEucJp(std::string_view cp932) const override { return sjisToEucJp(cp932); }
  std::optional<std::string> fromEucJp(std::string_view euc) const override { return eucJpToSjis(euc); }
};

}  // namespace

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(std::wstring_view text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
}

std::optional<std::wstring> cp932ToWide(std::string_view cp932) { return toWide(kShiftJis, cp932); }
std::optional<std::string> wideToCp932(std::wstring_view wide) { return fromWide(kShiftJis, wide); }
std::optional<std::wstring> utf8ToWide(std::string_view utf8) { return toWide(CP_UTF8, utf8); }
std::optional<std::string> wideToUtf8(std::wstring_view wide) { return fromWide(CP_UTF8, wide); }

std::optional<std::string> cp932ToUtf8(std::string_view cp932) {
  const std::optional<std::wstring> wide = cp932ToWide(cp932);
  return wide ? wideToUtf8(*wide) : std::nullopt;
}

// When this returns false, utf8 keeps its former content. The ASCII branch resizes the caller's
// string in place, and its cast loses nothing because each value is below 0x80.
bool systemNameToUtf8(std::wstring_view wide, std::string& utf8) {
  if (isAscii(wide)) {
    utf8.resize(wide.size());
    std::transform(wide.begin(), wide.end(), utf8.begin(), [](wchar_t c) { return static_cast<char>(c); });
    return true;
  }
  std::optional<std::string> converted = wideToUtf8(wide);
  if (!converted) return false;
  utf8 = std::move(*converted);
  return true;
}

std::optional<std::string> utf8ToCp932(std::string_view utf8) {
  const std::optional<std::wstring> wide = utf8ToWide(utf8);
  return wide ? wideToCp932(*wide) : std::nullopt;
}

const Cp932Converter& windowsCp932() {
  static const SystemCp932 converter;
  return converter;
}

}  // namespace volra::windows_host

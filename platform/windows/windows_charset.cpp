#include "platform/windows/windows_charset.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace volra::windows_host {
namespace {

constexpr UINT kShiftJis = 932;

// Texts are at most a few tens of kilobytes; anything longer than an int
// counts does not convert.
bool fitsInt(std::size_t n) { return n <= static_cast<std::size_t>(INT_MAX); }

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
  if (n <= 0 || usedDefault) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  if (::WideCharToMultiByte(codePage, flags, in.data(), inSize, out.data(), n, nullptr, usedDefaultOut) != n ||
      usedDefault) {
    return std::nullopt;
  }
  return out;
}

// JIS X 0208 rows as EUC-JP holds them: 1 to 8 and 16 to 84.
bool plainRow(int row) { return row >= 1 && row <= 84 && (row <= 8 || row >= 16); }

class SystemCp932 final : public Cp932Converter {
 public:
  std::optional<std::string> toUtf8(std::string_view cp932) const override { return cp932ToUtf8(cp932); }
  std::optional<std::string> fromUtf8(std::string_view utf8) const override { return utf8ToCp932(utf8); }
  std::optional<std::string> toEucJp(std::string_view cp932) const override { return cp932ToEucJp(cp932); }
  std::optional<std::string> fromEucJp(std::string_view euc) const override { return eucJpToCp932(euc); }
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

std::optional<std::string> utf8ToCp932(std::string_view utf8) {
  const std::optional<std::wstring> wide = utf8ToWide(utf8);
  return wide ? wideToCp932(*wide) : std::nullopt;
}

// Shift-JIS and EUC-JP are two arrangements of the same JIS X 0201 and
// JIS X 0208 cells, so the conversion is arithmetic; a cell outside the rows
// EUC-JP holds (the NEC and IBM extensions, the user-defined area) has none.
std::optional<std::string> cp932ToEucJp(std::string_view cp932) {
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

std::optional<std::string> eucJpToCp932(std::string_view euc) {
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
    out += static_cast<char>((row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0));
    out += static_cast<char>(row % 2 == 1 ? cell + 0x3F + (cell >= 64 ? 1 : 0) : cell + 0x9E);
  }
  return out;
}

const Cp932Converter& windowsCp932() {
  static const SystemCp932 converter;
  return converter;
}

}  // namespace volra::windows_host

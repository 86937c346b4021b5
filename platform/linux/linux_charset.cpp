#include "platform/linux/linux_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>

namespace volra::linux_host {
namespace {

// One converter per direction for the whole run: iconv_open is costly and the
// program converts every name it looks up.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::optional<std::string> operator()(std::string_view in) {
    if (!valid()) return std::nullopt;
    if (in.empty()) return std::string();
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    std::string out(in.size() * 3 + 4, '\0');
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
      return std::nullopt;
    }
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd_;
};

// True when the EUC-JP bytes are characters of JIS X 0201 and JIS X 0208
// alone: ASCII, half-width katakana (0x8E and a byte), and two bytes of
// 0xA1 to 0xFE in the rows 1 to 8 and 16 to 84.  The rest of what EUC-JP-MS
// gives (NEC's row 13, the user-defined rows 85 to 94, and JIS X 0212 after
// 0x8F, where the IBM extensions land) no EUC-JP terminal shows.
bool isPlainEucJp(std::string_view euc) {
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

// EUC-JP-MS is the EUC-JP that matches CP932 character for character (its
// wave dash is CP932's, for example); plain EUC-JP through Unicode would lose
// the seven characters whose Unicode forms differ.
std::optional<std::string> cp932ToEucJp(std::string_view cp932) {
  static Converter convert("EUC-JP-MS", "CP932");
  std::optional<std::string> euc = convert(cp932);
  if (!euc || !isPlainEucJp(*euc)) return std::nullopt;
  return euc;
}

std::optional<std::string> eucJpToCp932(std::string_view euc) {
  static Converter convert("CP932", "EUC-JP-MS");
  if (!isPlainEucJp(euc)) return std::nullopt;
  return convert(euc);
}

class IconvCp932 final : public Cp932Converter {
 public:
  std::optional<std::string> toUtf8(std::string_view cp932) const override { return cp932ToUtf8(cp932); }
  std::optional<std::string> fromUtf8(std::string_view utf8) const override { return utf8ToCp932(utf8); }
  std::optional<std::string> toEucJp(std::string_view cp932) const override { return cp932ToEucJp(cp932); }
  std::optional<std::string> fromEucJp(std::string_view euc) const override { return eucJpToCp932(euc); }
};

// The codeset a locale name gives after its ".", without a "@modifier":
// "UTF-8" for "ja_JP.UTF-8", "" for "C".
std::string_view codesetOfName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view codeset = name.substr(dot + 1);
  return codeset.substr(0, codeset.find('@'));
}

// The locale name in force for character types, as the C library chooses it.
std::string_view ctypeLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

std::optional<std::string> cp932ToUtf8(std::string_view cp932) {
  static Converter convert("UTF-8", "CP932");
  return convert(cp932);
}

std::optional<std::string> utf8ToCp932(std::string_view utf8) {
  static Converter convert("CP932", "UTF-8");
  return convert(utf8);
}

const Cp932Converter& iconvCp932() {
  static const IconvCp932 converter;
  return converter;
}

TerminalCharset charsetOfCodeset(std::string_view codeset) {
  std::string key;
  for (char c : codeset) {
    if (c != '-' && c != '_') key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (key == "SHIFTJIS" || key == "SJIS" || key == "CP932" || key == "WINDOWS31J") return TerminalCharset::shiftJis;
  if (key == "EUCJP" || key == "EUCJPMS" || key == "UJIS") return TerminalCharset::eucJp;
  return TerminalCharset::utf8;
}

TerminalCharset localeCharset() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return charsetOfCodeset(codesetOfName(ctypeLocaleName()));
  const char* codeset = nl_langinfo_l(CODESET, user);
  const TerminalCharset charset = charsetOfCodeset(codeset != nullptr ? codeset : "");
  freelocale(user);
  return charset;
}

}  // namespace volra::linux_host

#include "platform/linux/linux_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "text/euc_jp.h"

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

// EUC-JP-MS is the EUC-JP that matches CP932 character for character (its
// wave dash is CP932's, for example); plain EUC-JP through Unicode would lose
// the seven characters whose Unicode forms differ.
std::optional<std::string> cp932ToEucJp(std::string_view cp932) {
  static Converter convert("EUC-JP-MS", "CP932");
  std::optional<std::string> euc = convert(cp932);
  if (!euc || !isJisEucJp(*euc)) return std::nullopt;
  return euc;
}

std::optional<std::string> eucJpToCp932(std::string_view euc) {
  static Converter convert("CP932", "EUC-JP-MS");
  if (!isJisEucJp(euc)) return std::nullopt;
  return convert(euc);
}

class IconvCp932 final : public Cp932Converter {
 public:
  std::optional<std::string> toUtf8(std::string_view cp932) const override { return cp932ToUtf8(cp932); }
  std::optional<std::string> fromUtf8(std::string_view utf8) const override { return utf8ToCp932(utf8); }
  std::optional<std::string> toEucJp(std::string_view cp932) const override { return cp932ToEucJp(cp932); }
  std::optional<std::string> fromEucJp(std::string_view euc) const override { return eucJpToCp932(euc); }
};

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

TerminalCharset localeCharset() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return charsetOfLocaleName(ctypeLocaleName());
  const char* codeset = nl_langinfo_l(CODESET, user);
  const TerminalCharset charset = charsetOfCodeset(codeset != nullptr ? codeset : "");
  freelocale(user);
  return charset;
}

}  // namespace volra::linux_host

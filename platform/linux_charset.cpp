#include "platform/linux_charset.h"

#include <iconv.h>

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

}  // namespace

std::optional<std::string> cp932ToUtf8(std::string_view cp932) {
  static Converter convert("UTF-8", "CP932");
  return convert(cp932);
}

std::optional<std::string> utf8ToCp932(std::string_view utf8) {
  static Converter convert("CP932", "UTF-8");
  return convert(utf8);
}

}  // namespace volra::linux_host

#include "tests/support/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace volra::testing {
namespace {

std::string convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "iconv_open %s <- %s failed\n", to, from);
    std::abort();
  }
  std::string out(in.size() * 4 + 4, '\0');
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
    std::fprintf(stderr, "test fixture does not convert: '%.*s'\n", static_cast<int>(in.size()), in.data());
    std::abort();
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::string sjis(std::string_view utf8Text) { return convert(utf8Text, "CP932", "UTF-8"); }
std::string utf8(std::string_view cp932) { return convert(cp932, "UTF-8", "CP932"); }

}  // namespace volra::testing

#include "tests/support/sjis.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "services/host_platform.h"

namespace volra::testing {
namespace {

std::string orAbort(const std::optional<std::string>& converted, std::string_view in) {
  if (!converted) {
    std::fprintf(stderr, "test fixture does not convert: '%.*s'\n", static_cast<int>(in.size()), in.data());
    std::abort();
  }
  return *converted;
}

}  // namespace

// The system's own converter, so that the fixtures hold the bytes the program
// itself would make of the same characters.
std::string sjis(std::string_view utf8Text) { return orAbort(hostUtf8ToCp932(utf8Text), utf8Text); }
std::string utf8(std::string_view cp932) { return orAbort(hostCp932ToUtf8(cp932), cp932); }

}  // namespace volra::testing

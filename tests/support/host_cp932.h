#pragma once
// The system's CP932 converter in the form the terminal logic takes it.

#include "services/host_platform.h"
#include "terminal/terminal_charset.h"

namespace volra::testing {

class HostCp932 final : public Cp932Converter {
 public:
  std::optional<std::string> toUtf8(std::string_view cp932) const override { return hostCp932ToUtf8(cp932); }
  std::optional<std::string> fromUtf8(std::string_view utf8) const override { return hostUtf8ToCp932(utf8); }
  std::optional<std::string> toEucJp(std::string_view cp932) const override { return hostCp932ToEucJp(cp932); }
  std::optional<std::string> fromEucJp(std::string_view eucJp) const override { return hostEucJpToCp932(eucJp); }
};

// One for the whole test program.
inline const Cp932Converter& hostCp932() {
  static const HostCp932 converter;
  return converter;
}

}  // namespace volra::testing

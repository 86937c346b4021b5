#pragma once
// The shortcut of the DOS reading of names (dos::plainStoredShortName) as an
// optional text, for the tests and the fuzz target that hold it to the rules.

#include <optional>
#include <string>
#include <string_view>

#include "dos/dos_name.h"

namespace volra::testing {

// The upper-case form of `name` when dos::plainStoredShortName takes it (one
// component already in stored 8.3 form, made only of ASCII letters, digits
// and the marks !#$%&'()-@^_`{}~), nothing for any other name.
// plainStoredName("foo.lzh") == "FOO.LZH".
[[nodiscard]] inline std::optional<std::string> plainStoredName(std::string_view name) {
  const dos::ShortName plain = dos::plainStoredShortName(name);
  if (plain.size == 0) return std::nullopt;
  return std::string(plain.view());
}

}  // namespace volra::testing

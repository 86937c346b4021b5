/*
 * Two environment values can only switch colours off and plainLines on, never the reverse.
 */
#include "console/terminal_environment.h"

#include <string_view>

namespace volra {

ScreenTraits withEnvironment(ScreenTraits screen, const char* term, const char* noColor) {
  if (noColor != nullptr && *noColor != '\0') screen.colours = false;
  // A string_view must not be built from nullptr.
  const std::string_view name = term == nullptr ? std::string_view() : std::string_view(term);
  if (name.empty() || name == "dumb" || name == "unknown") screen.plainLines = true;
  return screen;
}

}  // namespace volra

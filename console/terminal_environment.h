#pragma once
// What the environment says of the terminal a run is shown on, beyond what
// the terminal itself tells: NO_COLOR (https://no-color.org: any value but
// the empty one asks for no colours) and TERM (no name, or "dumb" or
// "unknown": a terminal that takes no cursor moves).

#include "console/host_terminal.h"

namespace volra {

// screen, changed as the environment says: no colours when noColor is set
// and not empty, plain lines when term is missing (nullptr), empty, "dumb"
// or "unknown".  noColor and term are the variables' values, nullptr for
// one that is not set.
[[nodiscard]] ScreenTraits withEnvironment(ScreenTraits screen, const char* term, const char* noColor);

}  // namespace volra

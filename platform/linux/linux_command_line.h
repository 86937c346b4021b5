#pragma once
// The command line of a Linux process in the program's terms.

#include "platform/command_line.h"

namespace volra::linux_host {

// argv after the program's name: each argument converted from UTF-8 to
// Shift-JIS (an argument that does not convert is taken as its bytes) and
// joined into the DOS command tail; the arguments themselves kept as typed.
[[nodiscard]] CommandLine linuxCommandLine(int argc, const char* const* argv);

}  // namespace volra::linux_host

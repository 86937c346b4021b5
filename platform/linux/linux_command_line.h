#pragma once
// The command line of a Linux process in the program's terms.

#include "services/command_line.h"

namespace volra::linux_host {

// argv after the program's name.  The arguments "--help", "--version" and
// "--dry-run", whole and in lower case, set their flags and stay out of the
// tail; every other argument is converted from UTF-8 to Shift-JIS (one that
// does not convert is taken as its bytes) and joined into the DOS command
// tail.  All arguments are kept as typed.
[[nodiscard]] CommandLine linuxCommandLine(int argc, const char* const* argv);

}  // namespace volra::linux_host

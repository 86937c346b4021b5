#pragma once
// The process's standard streams as it was started with them.  Linux side of
// the platform.
//
// A stream the caller closed ("volra <&-", "2>&-") would leave its number
// free for the first descriptor the program opens: the wake of the key waits
// (stop_signals.h) would become standard input and be polled as the keys, a
// table file standard output.  So the closed ones get /dev/null before
// anything else is opened: standard input then ends at once, as redirected
// input from an empty file does, and standard error takes every line.

#include <string_view>

namespace volra::linux_host {

// Which of the standard streams were open when the process started.
struct StandardStreams {
  bool input = true;
  bool output = true;
  bool error = true;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (fcntl
// F_GETFD fails), for reading on 0 and for writing on 1 and 2, and says which
// were open.  A stream that /dev/null cannot be opened on stays closed.  For
// the very start of main, before anything opens a descriptor.
[[nodiscard]] StandardStreams openClosedStandardStreams();

// Writes line and a line feed to standard error, as much as it takes.
void tellStandardError(std::string_view line);

}  // namespace volra::linux_host

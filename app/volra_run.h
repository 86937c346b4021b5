#pragma once
// One run of the program, from the command line to the end of the table file.

#include <optional>
#include <string>

#include "services/command_line.h"
#include "services/console_services.h"
#include "services/file_services.h"

namespace volra {

// Runs start-up and the table scan over the command line that main was given
// and returns the exit code: 0 for every normal end (the table's end, the
// usage text, the quit dialogue), 255 after a failure, which has then been
// reported through failureEnding, and after a write that standard output did
// not take (OutputFailure), after which nothing more is shown and the host
// tells why, and 128 plus the signal's number when a signal stopped the run
// (RunStopped), which main then ends the process by.  The files are closed,
// whichever way the run ends.
[[nodiscard]] int runVolra(ConsoleServices& console, FileServices& files, const CommandLine& commandLine);

// What a run leaves for the host to tell on standard error once the console
// has gone, none of it on standard output.
struct RunReport {
  // When the end of redirected input ended the run (at a key poll or a key
  // read), one line that says after how many records and how a script feeds
  // a whole run; nothing otherwise.
  std::optional<std::string> inputEndNote;
};

// runVolra, filling in report as well.
[[nodiscard]] int runVolra(ConsoleServices& console, FileServices& files, const CommandLine& commandLine,
                           RunReport& report);

}  // namespace volra

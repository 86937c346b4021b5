#pragma once
// The one way an unforeseen failure ends a run.

#include <string>

#include "services/console_services.h"
#include "services/file_services.h"

namespace volra {

// Shows a line end and `message` on the console, flushes and closes both
// files (the error log keeps every line written so far and gains nothing),
// and, only when neither input nor output is redirected, shows
// "Hit any key to return to system", waits for one key with the cursor after
// the words, and ends their line.  Returns the exit
// code, kExitFailure.  Throws nothing but a stop (RunStopped) that comes
// while the key is waited for: a failure inside the report itself (the key
// read, standard output taking no more) cuts the report short.
int failureEnding(ConsoleServices& console, FileServices& files, const std::string& message);

}  // namespace volra

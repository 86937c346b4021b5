#pragma once
// One run of the program, from the command line to the end of the table file.

#include "platform/console_services.h"
#include "platform/file_services.h"

namespace volra {

// Runs start-up and the table scan and returns the exit code: 0 for every
// normal end (the table's end, the usage text, the quit dialogue), 255 after a
// failure, which has then been reported through failureEnding.
int runVolra(ConsoleServices& console, FileServices& files);

}  // namespace volra

#pragma once
// The ways a run ends on the spot, from any depth of the program.
//
// The program's routines never report errors to their callers: a routine that
// cannot do its work prints or logs a line and returns.  What no check foresees
// (a name the file system refuses, a text too long, a key read past the end of
// redirected input) ends the run where it happens, and so does a signal that
// asks the run to stop.  Each end is thrown and caught once, at the top of the
// run (app/volra_run.cpp), which closes the files and, for a failure, shows
// the failure report.

#include <string>

namespace volra {

// A normal end: the quit dialogue, the usage text, the end of redirected input
// at a key poll.  Exit code 0.
struct RunEnd {};

// A failure that ends the run: the failure report shows `message` (Shift-JIS
// bytes, for example "Bad file name").  Exit code 255.
struct RunFailure {
  std::string message;
};

// A signal from outside (SIGTERM, say) asked the run to stop.  Thrown only at
// a safe point, where no record's job is under way: at a key read or poll,
// and while the table file is read.  Nothing is shown or logged for it; the
// process ends by the signal itself, status kExitSignalBase + signal.
struct RunStopped {
  int signal;
};

inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 255;
inline constexpr int kExitSignalBase = 128;

}  // namespace volra

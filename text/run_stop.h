#pragma once
// The two ways a run ends on the spot, from any depth of the program.
//
// The program's routines never report errors to their callers: a routine that
// cannot do its work prints or logs a line and returns.  What no check foresees
// (a name the file system refuses, a text too long, a key read past the end of
// redirected input) ends the run where it happens.  Both ends are thrown and
// caught once, at the top of the run (app/volra_run.cpp), which closes the files
// and, for a failure, shows the failure report.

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

inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 255;

}  // namespace volra

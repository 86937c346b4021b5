#pragma once
// The ways a run ends on the spot, from any depth of the program.
//
// The program's routines never report errors to their callers: a routine that
// cannot do its work prints or logs a line and returns.  What no check foresees
// (a name the file system refuses, a text too long, a key read past the end of
// redirected input) ends the run where it happens, and so do a standard output
// that takes no more and a signal that asks the run to stop.  Each end is
// thrown and caught once, at the top of the run (app/volra_run.cpp), which
// closes the files and, for a failure, shows the failure report.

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

// Standard output took no more of what was written: a full disk, an I/O
// error, a handle that is gone.  Thrown by the host terminal's write where it
// failed, and again by every later push of the console's output, so that
// nothing more is tried on it and nothing more is shown.  `reason` is the
// system's own words for it (strerror's, FormatMessage's), in the host's text,
// not Shift-JIS.  A write that fails while a stop is on its way (a closed
// pipe's SIGPIPE, a terminal's hang-up) is no such failure: the stop ends the
// run at its next safe point.  The host platform tells standard error why
// (services/host_platform.h: HostPlatform::finish).  Exit code 255.
struct OutputFailure {
  std::string reason;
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

#pragma once
// The system's request that the run stop: Ctrl-Break, Ctrl-C where it is no
// key (input not from the console), the console window closed, log-off or
// shut-down.  Windows side of the platform.
//
// Where the keys come from the console in raw mode, Ctrl-C is a key.  A
// console that turns it into an event all the same (wine's, in a Unix
// terminal that keeps its interrupt character) has it put back into the
// console's input as the key it was (takeCtrlCAsKey).
//
// The request is noted, and the run ends at its next safe point: the next
// look for a key or block of the table file, which throws RunStopped
// (text/run_stop.h); the files are closed and the console restored.  A read of redirected input that waits meanwhile is
// cancelled.  The process then exits with kStoppedExitCode.  Only one
// StopHandler may exist at a time: the system calls a plain function.

#include <windows.h>

namespace volra::windows_host {

// What Windows itself gives a console program ended by Ctrl-C or
// Ctrl-Break (STATUS_CONTROL_C_EXIT); cmd.exe shows it as -1073741510.
inline constexpr int kStoppedExitCode = static_cast<int>(0xC000013AU);

class StopHandler {
 public:
  // Installs the handler for the calling thread, the one that runs the
  // program.
  StopHandler();
  ~StopHandler();
  StopHandler(const StopHandler&) = delete;
  StopHandler& operator=(const StopHandler&) = delete;
};

// The signal number a stop request is reported with in RunStopped: SIGINT's.
inline constexpr int kStopSignal = 2;

// Throws RunStopped when a stop has been requested (and notes it as seen);
// returns at once otherwise.  For the safe points.
void stopIfRequested();

// True once a stop has been requested.
[[nodiscard]] bool stopRequested();
// An event that is set when a stop is requested, for a wait on input.
[[nodiscard]] HANDLE stopEvent();
// Called at a safe point that has seen the request: no wait needs cancelling
// any more.
void stopSeen();

// From now on a Ctrl-C event is the key Ctrl-C, written into keyboard's
// input; INVALID_HANDLE_VALUE makes it a stop request again.
void takeCtrlCAsKey(HANDLE keyboard);

// What the handler does for one of the system's console events; true when
// the event was handled (a stop request, or a Ctrl-C given back as a key).
// Tests call it directly.
bool onConsoleEvent(DWORD event);

}  // namespace volra::windows_host

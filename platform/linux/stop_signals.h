#pragma once
// The signals that stop a run from outside: SIGTERM, SIGHUP, SIGINT (sent
// with kill, or typed at a terminal that keys are not read from), SIGQUIT
// and SIGPIPE (the output closed, as with "| head").  Linux side of the
// platform.
//
// A handler only records the signal and wakes whatever waits on wakeFd();
// the run ends at its next safe point, where the platform calls
// stopIfPending(): every key read and key poll (console/console.h, through
// LinuxTerminal::stopIfRequested), and the reading of the table file.
// app/volra_run.cpp then closes the files, puts the colour back and pushes
// the output out, main puts the terminal back, and endBySignal ends the
// process by the signal itself, so that the caller sees the status of that
// signal (143 for SIGTERM, 141 for SIGPIPE).
//
// The same wake serves the terminal's own signals (a resize, a continue
// after a stop: terminal_guard.h), so a wait for a key sees them at once.

namespace volra::linux_host {

class StopSignals {
 public:
  // Installs the handlers.  A signal the caller chose to ignore (nohup, a
  // background job) stays ignored.  Only one StopSignals may exist at a time.
  StopSignals();
  // Puts the previous handling back; a signal recorded stays recorded.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// The first stop signal that has come, or 0.
[[nodiscard]] int pendingStop();

// Throws RunStopped (text/run_stop.h) when a stop signal has come; returns
// at once otherwise.  For the safe points: the table reader calls it at every
// block it reads, so that a long table stops within a block's time.
void stopIfPending();

// A descriptor that is readable while a signal waits to be seen: a stop, a
// resize, a continue.  For poll(2) beside the descriptor a wait is for; made
// on the first call (never from a handler) and open for the process's life.
[[nodiscard]] int wakeFd();
// Empties wakeFd() once its wake has been seen.
void drainWake();
// Makes wakeFd() readable.  Async-signal-safe: for signal handlers; does
// nothing before wakeFd() has been made.
void wakeWaiters();

// Ends the process by `signal` with its default action (without a core
// file for SIGQUIT: the run has ended cleanly).  Returns only when the
// signal does not end the process.
void endBySignal(int signal);

}  // namespace volra::linux_host

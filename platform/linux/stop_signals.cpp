/*
 * Turns stop signals into a recorded number and a byte in a pipe, which ordinary code picks up
 * later. The constructor makes the pipe before it installs handlers, so that a handler only has to
 * write to it. The state is global because a handler is passed no object.
 */
#include "platform/linux/stop_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "text/run_stop.h"

namespace volra::linux_host {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE};

volatile sig_atomic_t gPendingStop = 0;
// The self-pipe of wakeFd(); the handlers write to its write end.
int gWakeRead = -1;
volatile sig_atomic_t gWakeWrite = -1;

struct sigaction gPrevious[NSIG];
bool gInstalled[NSIG];

extern "C" void onStopSignal(int sig) {
  // The first signal wins: SIGTERM followed by SIGHUP still reports SIGTERM.
  if (gPendingStop == 0) gPendingStop = sig;
  wakeWaiters();
}

}  // namespace

StopSignals::StopSignals() {
  (void)wakeFd();
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  // No SA_RESTART: a blocking call returns EINTR and every one is retried
  // (retryOnInterrupt), while the waits for input also watch wakeFd().
  action.sa_flags = 0;
  // Blocks other signals while the handler runs, so that none comes between its test and its
  // store.
  sigfillset(&action.sa_mask);
  for (int sig : kStopSignals) {
    struct sigaction previous {};
    if (::sigaction(sig, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    // Stored before the new handler goes in; the destructor restores only signals marked in
    // gInstalled.
    gPrevious[sig] = previous;
    if (::sigaction(sig, &action, nullptr) == 0) gInstalled[sig] = true;
  }
}

StopSignals::~StopSignals() {
  for (int sig : kStopSignals) {
    if (gInstalled[sig]) ::sigaction(sig, &gPrevious[sig], nullptr);
    gInstalled[sig] = false;
  }
}

int pendingStop() { return gPendingStop; }

void stopIfPending() {
  if (const int sig = gPendingStop; sig != 0) throw RunStopped{sig};
}

int wakeFd() {
  if (gWakeRead < 0) {
    int fds[2];
    // O_NONBLOCK keeps a handler from hanging on a full pipe and lets the loop in drainWake end
    // once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    gWakeRead = fds[0];
    gWakeWrite = fds[1];
  }
  return gWakeRead;
}

void drainWake() {
  if (gWakeRead < 0) return;
  char bytes[64];
  while (::read(gWakeRead, bytes, sizeof bytes) > 0) {
  }
}

void wakeWaiters() {
  const int fd = gWakeWrite;
  if (fd < 0) return;
  // A handler may interrupt code that has yet to read errno from its own failed call.
  const int savedErrno = errno;
  const char byte = 1;
  (void)::write(fd, &byte, 1);  // a full pipe is awake already
  errno = savedErrno;
}

void endBySignal(int signal) {
  if (signal == SIGQUIT) {
    const rlimit noCore{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &noCore);
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  ::sigaction(signal, &byDefault, nullptr);
  // A blocked signal stays pending after raise, and unblocking it delivers it.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::raise(signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

}  // namespace volra::linux_host

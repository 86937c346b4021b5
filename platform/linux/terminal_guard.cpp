#include "platform/linux/terminal_guard.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>

#include "platform/linux/linux_fd.h"

namespace volra::linux_host {
namespace {

// What the restore needs lives in plain globals, so that a signal handler can
// use it with async-signal-safe calls only (write, tcsetattr, sigaction,
// raise).

constexpr char kDefaultLook[] = "\x1b[0m\x1b[?25h";  // default colour, cursor visible

struct SavedTerminal {
  int keyboardFd = -1;  // the terminal put into raw mode, or -1
  termios settings{};   // its settings before
  int screenFd = -1;    // the terminal written to, or -1
};
SavedTerminal gSaved;
volatile sig_atomic_t gRestorePending = 0;
// The terminal's cursor is not in column 1 after what has been written so far.
volatile sig_atomic_t gMidLine = 0;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gPrevious[NSIG];
bool gInstalled[NSIG];

void writeAll(int fd, const char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t done = retryOnInterrupt([&] { return ::write(fd, bytes, n); });
    if (done <= 0) return;
    bytes += done;
    n -= static_cast<std::size_t>(done);
  }
}

// Async-signal-safe.  The shell's prompt then starts on a line of its own, as
// it did after a DOS program.
void restoreTerminal() {
  if (!gRestorePending) return;
  gRestorePending = 0;
  if (gSaved.screenFd >= 0) {
    if (gMidLine) writeAll(gSaved.screenFd, "\r\n", 2);
    writeAll(gSaved.screenFd, kDefaultLook, sizeof kDefaultLook - 1);
  }
  if (gSaved.keyboardFd >= 0) ::tcsetattr(gSaved.keyboardFd, TCSANOW, &gSaved.settings);
}

bool isCrashSignal(int sig) {
  for (int s : kCrashSignals) {
    if (s == sig) return true;
  }
  return false;
}

extern "C" void onEndingSignal(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  restoreTerminal();
  ::sigaction(sig, &gPrevious[sig], nullptr);
  gInstalled[sig] = false;
  // A fault of the program itself happens again when the handler returns,
  // now under the previous handling (a core dump, or a sanitizer's report);
  // a signal that was sent is sent again.  Blocked until the handler returns.
  const bool fault = isCrashSignal(sig) && info != nullptr && info->si_code > 0;
  if (!fault) ::raise(sig);
  errno = savedErrno;
}

void installHandlers() {
  struct sigaction action {};
  action.sa_sigaction = onEndingSignal;
  action.sa_flags = SA_SIGINFO;
  sigfillset(&action.sa_mask);
  const auto install = [&](int sig, bool keepIgnored) {
    struct sigaction previous {};
    if (::sigaction(sig, nullptr, &previous) != 0) return;
    // A signal the caller chose to ignore (nohup, a background job) stays so.
    if (keepIgnored && previous.sa_handler == SIG_IGN) return;
    gPrevious[sig] = previous;
    if (::sigaction(sig, &action, nullptr) == 0) gInstalled[sig] = true;
  };
  for (int sig : kEndingSignals) install(sig, true);
  for (int sig : kCrashSignals) install(sig, false);
}

void removeHandlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (gInstalled[sig]) {
      ::sigaction(sig, &gPrevious[sig], nullptr);
      gInstalled[sig] = false;
    }
  }
}

// Output processing stays as it was.
termios rawSettings(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

TerminalGuard::TerminalGuard(int keyboardFd, int screenFd) {
  gSaved.screenFd = screenFd;
  // The handlers are in place before raw mode begins, so that no signal
  // between the two leaves the terminal raw.
  if (keyboardFd >= 0 && ::tcgetattr(keyboardFd, &gSaved.settings) == 0) {
    const termios raw = rawSettings(gSaved.settings);
    gSaved.keyboardFd = keyboardFd;
    gRestorePending = 1;
    installHandlers();
    ::tcsetattr(keyboardFd, TCSANOW, &raw);
  } else if (screenFd >= 0) {
    gRestorePending = 1;
    installHandlers();
  }
}

TerminalGuard::~TerminalGuard() {
  restoreTerminal();
  removeHandlers();
  gSaved = SavedTerminal{};
  gMidLine = 0;
}

void TerminalGuard::setMidLine(bool midLine) { gMidLine = midLine; }

}  // namespace volra::linux_host

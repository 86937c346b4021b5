#include "platform/linux/terminal_guard.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "console/host_terminal.h"
#include "platform/linux/linux_fd.h"
#include "platform/linux/stop_signals.h"

namespace volra::linux_host {
namespace {

// What the restore needs lives in plain globals, so that a signal handler can
// use it with async-signal-safe calls only (write, tcsetattr, tcgetpgrp,
// sigaction, sigprocmask, raise).

struct SavedTerminal {
  int keyboardFd = -1;  // the terminal put into raw mode, or -1
  termios settings{};   // its settings before
  termios raw{};        // and in raw mode
  int screenFd = -1;    // the terminal written to, or -1
};
SavedTerminal gSaved;
volatile sig_atomic_t gKeyboardRaw = 0;  // the keyboard is in raw mode now
volatile sig_atomic_t gScreenOurs = 0;   // the screen shows the program's look now
// The screen's restore: a line end first, then the look.  The look is kept
// in two buffers, the one in force named by gLookIn, so that a handler never
// reads one half written.
volatile sig_atomic_t gMidLine = 0;
char gLook[2][HostTerminal::kMaxLookBytes];
std::size_t gLookSize[2];
volatile sig_atomic_t gLookIn = 0;
// The screen's set-up after a stop, kept the same way.
char gResume[2][HostTerminal::kMaxLookBytes];
std::size_t gResumeSize[2];
volatile sig_atomic_t gResumeIn = 0;
// The guard is in force: set last when it is made, cleared first when it goes.
volatile sig_atomic_t gActive = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gResumed = 0;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kJobStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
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

// True unless another process group (the shell, after a stop) has the
// terminal; a terminal that is not the process's own has no foreground to
// lose.
bool inTheForeground() {
  const int fd = gSaved.keyboardFd >= 0 ? gSaved.keyboardFd : gSaved.screenFd;
  if (fd < 0) return true;
  const pid_t group = ::tcgetpgrp(fd);
  return group < 0 || group == ::getpgrp();
}

// Async-signal-safe.  The shell's prompt then starts on a line of its own, as
// it did after a DOS program.
void putTerminalBack() {
  if (gScreenOurs && gSaved.screenFd >= 0) {
    if (gMidLine) writeAll(gSaved.screenFd, "\r\n", 2);
    const int look = gLookIn;
    writeAll(gSaved.screenFd, gLook[look], gLookSize[look]);
    gScreenOurs = 0;
    gMidLine = 0;
  }
  if (gKeyboardRaw && gSaved.keyboardFd >= 0) {
    ::tcsetattr(gSaved.keyboardFd, TCSANOW, &gSaved.settings);
    gKeyboardRaw = 0;
  }
}

// Async-signal-safe.  After a continue: raw mode again at once, so that no
// key is echoed or waits for Enter, set every time, since a stop that could
// not be caught (SIGSTOP) leaves the keyboard as the shell set it; a screen
// put back gets its set-up (the scrolling region) before any text; the
// output sets its region and colour again and shows the cursor's row again
// when it sees resumed() move on.  While the shell still has the terminal (a
// continue in the background) nothing is taken: the next continue, with fg,
// does it.  The screen is only written to when it was put back, which a
// stop does only outside the program's own writes (ScreenWrite).
void takeTerminalBack() {
  if (!gActive || !inTheForeground()) return;
  if (gSaved.keyboardFd >= 0) {
    ::tcsetattr(gSaved.keyboardFd, TCSANOW, &gSaved.raw);
    gKeyboardRaw = 1;
  }
  if (gSaved.screenFd >= 0 && !gScreenOurs) {
    const int resume = gResumeIn;
    writeAll(gSaved.screenFd, gResume[resume], gResumeSize[resume]);
  }
  if (gSaved.screenFd >= 0) gScreenOurs = 1;
  gResumed = gResumed + 1;
  wakeWaiters();
}

bool isCrashSignal(int sig) {
  for (int s : kCrashSignals) {
    if (s == sig) return true;
  }
  return false;
}

extern "C" void onCrash(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  putTerminalBack();
  ::sigaction(sig, &gPrevious[sig], nullptr);
  gInstalled[sig] = false;
  // A fault of the program itself happens again when the handler returns,
  // now under the previous handling (a core dump, or a sanitizer's report);
  // a signal that was sent is sent again.  Blocked until the handler returns.
  const bool fault = isCrashSignal(sig) && info != nullptr && info->si_code > 0;
  if (!fault) ::raise(sig);
  errno = savedErrno;
}

// SIGTSTP, SIGTTIN, SIGTTOU: the terminal put back, then the stop the signal
// stands for, by its default action.  The handler goes on when the process
// is continued (or at once in an orphaned process group, where the kernel
// drops the stop).
extern "C" void onJobStop(int sig) {
  const int savedErrno = errno;
  if (inTheForeground()) putTerminalBack();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  struct sigaction ours {};
  ::sigaction(sig, &byDefault, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::raise(sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);  // the stop happens here
  ::sigprocmask(SIG_BLOCK, &only, nullptr);
  ::sigaction(sig, &ours, nullptr);
  takeTerminalBack();
  errno = savedErrno;
}

extern "C" void onContinue(int) {
  const int savedErrno = errno;
  takeTerminalBack();
  errno = savedErrno;
}

extern "C" void onResize(int) {
  gResized = gResized + 1;
  wakeWaiters();
}

void install(int sig, void (*handler)(int), bool keepIgnored) {
  struct sigaction previous {};
  if (::sigaction(sig, nullptr, &previous) != 0) return;
  // A signal the caller chose to ignore (nohup, a background job) stays so.
  if (keepIgnored && previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = 0;  // no SA_RESTART: a wait for a key must see the wake
  sigfillset(&action.sa_mask);
  gPrevious[sig] = previous;
  if (::sigaction(sig, &action, nullptr) == 0) gInstalled[sig] = true;
}

void installHandlers() {
  struct sigaction crash {};
  crash.sa_sigaction = onCrash;
  crash.sa_flags = SA_SIGINFO;
  sigfillset(&crash.sa_mask);
  for (int sig : kCrashSignals) {
    if (::sigaction(sig, nullptr, &gPrevious[sig]) == 0 && ::sigaction(sig, &crash, nullptr) == 0) {
      gInstalled[sig] = true;
    }
  }
  for (int sig : kJobStopSignals) install(sig, onJobStop, true);
  install(SIGCONT, onContinue, false);
  if (gSaved.screenFd >= 0) install(SIGWINCH, onResize, false);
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
  termios settings{};
  const bool keyboard = keyboardFd >= 0 && ::tcgetattr(keyboardFd, &settings) == 0;
  if (!keyboard && screenFd < 0) return;
  (void)wakeFd();
  if (keyboard) {
    gSaved.settings = settings;
    gSaved.raw = rawSettings(settings);
    gSaved.keyboardFd = keyboardFd;
  }
  gScreenOurs = screenFd >= 0;
  // The handlers are in place before raw mode begins, so that no signal
  // between the two leaves the terminal raw.  Started in the background,
  // the program stops here (SIGTTOU) until it is brought to the foreground.
  installHandlers();
  if (keyboard) {
    gKeyboardRaw = 1;
    (void)retryOnInterrupt([&] { return ::tcsetattr(keyboardFd, TCSANOW, &gSaved.raw); });
  }
  gActive = 1;
}

// A stop that comes meanwhile waits, and then finds the default handling:
// it cannot take the terminal back after the restore.
TerminalGuard::~TerminalGuard() {
  const ScreenWrite held;
  gActive = 0;  // a continue from now on takes nothing back
  putTerminalBack();
  removeHandlers();
  gSaved = SavedTerminal{};
  gKeyboardRaw = 0;
  gScreenOurs = 0;
  gMidLine = 0;
  gLookSize[gLookIn] = 0;
  gResumeSize[gResumeIn] = 0;
}

void TerminalGuard::setRestore(bool midLine, std::string_view look) {
  const int next = 1 - gLookIn;
  gLookSize[next] = std::min(look.size(), sizeof gLook[next]);
  std::memcpy(gLook[next], look.data(), gLookSize[next]);
  gLookIn = next;
  gMidLine = midLine;
}
void TerminalGuard::setResume(std::string_view bytes) {
  const int next = 1 - gResumeIn;
  gResumeSize[next] = std::min(bytes.size(), sizeof gResume[next]);
  std::memcpy(gResume[next], bytes.data(), gResumeSize[next]);
  gResumeIn = next;
}

unsigned TerminalGuard::resized() const { return static_cast<unsigned>(gResized); }
unsigned TerminalGuard::resumed() const { return static_cast<unsigned>(gResumed); }
bool TerminalGuard::inForeground() const { return inTheForeground(); }

TerminalGuard::ScreenWrite::ScreenWrite() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : kJobStopSignals) sigaddset(&stops, sig);
  ::sigprocmask(SIG_BLOCK, &stops, &previous_);
}

TerminalGuard::ScreenWrite::~ScreenWrite() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace volra::linux_host

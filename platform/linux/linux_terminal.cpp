#include "platform/linux/linux_terminal.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "console/terminal_environment.h"
#include "platform/linux/linux_charset.h"
#include "platform/linux/linux_fd.h"
#include "platform/linux/stop_signals.h"
#include "platform/linux/terminal_guard.h"
#include "text/run_stop.h"

namespace volra::linux_host {

LinuxTerminal::LinuxTerminal() : LinuxTerminal(STDIN_FILENO, STDOUT_FILENO) {}

LinuxTerminal::LinuxTerminal(int inputFd, int outputFd)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      inputIsTerminal_(::isatty(inputFd) == 1),
      outputIsTerminal_(::isatty(outputFd) == 1),
      charset_(localeCharset()),
      traits_(withEnvironment({.colourSequences = true, .lastRowKeptOut = true}, std::getenv("TERM"),
                              std::getenv("NO_COLOR"))),
      guard_(std::make_unique<TerminalGuard>(inputIsTerminal_ ? inputFd : -1, outputIsTerminal_ ? outputFd : -1)) {}

LinuxTerminal::~LinuxTerminal() = default;

const Cp932Converter& LinuxTerminal::cp932() const { return iconvCp932(); }

// A screen is written with the stops held off (TerminalGuard::ScreenWrite),
// and a non-blocking descriptor that is full is waited for.  A closed pipe
// has raised SIGPIPE by the time its write fails, and a terminal hung up
// SIGHUP: those stops end the run, at its next safe point.
void LinuxTerminal::write(std::string_view bytes) {
  std::optional<TerminalGuard::ScreenWrite> held;
  if (outputIsTerminal_) held.emplace();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = retryOnInterrupt([&] { return ::write(outputFd_, bytes.data() + done, bytes.size() - done); });
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{outputFd_, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else {
      const int error = n < 0 ? errno : EIO;
      if (pendingStop() != 0) return;  // what remains is lost
      if (!writeFailure_) writeFailure_ = std::strerror(error);
      throw OutputFailure{*writeFailure_};
    }
  }
}

TerminalSize LinuxTerminal::size() const {
  winsize size{};
  if (::ioctl(outputFd_, TIOCGWINSZ, &size) != 0) return {0, 0};
  return {size.ws_col, size.ws_row};
}

void LinuxTerminal::setRestore(bool midLine, std::string_view look) { guard_->setRestore(midLine, look); }
void LinuxTerminal::setResume(std::string_view bytes) { guard_->setResume(bytes); }

// A signal's wake (stop_signals.h) ends the wait with nothing read, and so
// does a read interrupted or taken by another reader first.
long LinuxTerminal::read(char* into, std::size_t size, int timeoutMs) {
  pollfd p[2] = {{inputFd_, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
  const int ready = ::poll(p, 2, timeoutMs < 0 ? -1 : timeoutMs);
  if (ready < 0 && errno == EINTR) return kNothing;
  if (ready >= 0 && (p[1].revents & POLLIN)) {
    drainWake();
    return kNothing;
  }
  if (ready == 0) return kNothing;
  const ssize_t n = ::read(inputFd_, into, size);  // after a failed poll, the read reports it
  if (n > 0) return static_cast<long>(n);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return kNothing;
  return kEnd;
}

void LinuxTerminal::giveBack(std::size_t count) { (void)::lseek(inputFd_, -static_cast<off_t>(count), SEEK_CUR); }

// A continue is news once the program has the terminal again: one that
// comes while the shell still has it waits for the next look.
TerminalEvents LinuxTerminal::events() {
  if (guard_->resumed() != continues_ && guard_->inForeground()) continues_ = guard_->resumed();
  return {guard_->resized(), continues_};
}

void LinuxTerminal::stopIfRequested() { stopIfPending(); }

}  // namespace volra::linux_host

#pragma once
// The host terminal of Linux (console/host_terminal.h): standard input and
// output as file descriptors, each a terminal when isatty says so.
//
// A terminal's keys are read raw (no echo, no line editing, Ctrl-C, Ctrl-Z
// and Ctrl-S as ordinary keys) and its characters are in the charset of the
// user's locale (linux_charset.h: UTF-8, EUC-JP or Shift-JIS).  The
// terminal is put back when the host terminal goes, on a crash and while the
// program is stopped (terminal_guard.h).  A wait for input also waits for
// the signals (stop_signals.h: wakeFd): a stop signal, a resize, a continue
// end it early; the stop signals are the run's stop requests.  A write that
// fails otherwise than by a stop's cause ends the run (OutputFailure, with
// strerror's words).  Only one LinuxTerminal may exist at a time.

#include <memory>
#include <optional>
#include <string>

#include "console/host_terminal.h"

namespace volra::linux_host {

class TerminalGuard;

class LinuxTerminal final : public HostTerminal {
 public:
  // Uses standard input (fd 0) and standard output (fd 1).
  LinuxTerminal();
  // Uses the given descriptors, which stay open afterwards.
  LinuxTerminal(int inputFd, int outputFd);
  ~LinuxTerminal() override;
  LinuxTerminal(const LinuxTerminal&) = delete;
  LinuxTerminal& operator=(const LinuxTerminal&) = delete;

  bool inputIsTerminal() const override { return inputIsTerminal_; }
  bool outputIsTerminal() const override { return outputIsTerminal_; }
  TerminalCharset charset() const override { return charset_; }
  const Cp932Converter& cp932() const override;
  // As TERM and NO_COLOR say (console/terminal_environment.h).
  ScreenTraits screenTraits() const override { return traits_; }
  void write(std::string_view bytes) override;
  TerminalSize size() const override;
  void setRestore(bool midLine, std::string_view look) override;
  void setResume(std::string_view bytes) override;
  long read(char* into, std::size_t size, int timeoutMs) override;
  void giveBack(std::size_t count) override;
  TerminalEvents events() override;
  void stopIfRequested() override;

  // The system's reason for the first write to standard output that failed
  // (OutputFailure), or nothing.
  [[nodiscard]] const std::optional<std::string>& writeFailure() const { return writeFailure_; }

 private:
  int inputFd_;
  int outputFd_;
  bool inputIsTerminal_;
  bool outputIsTerminal_;
  TerminalCharset charset_;
  ScreenTraits traits_;
  std::unique_ptr<TerminalGuard> guard_;
  unsigned continues_ = 0;  // the continues seen in the foreground
  std::optional<std::string> writeFailure_;
};

}  // namespace volra::linux_host

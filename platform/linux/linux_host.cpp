// The host platform of a Linux build: the standard streams held open first
// (standard_streams.h), the stop signals for the whole run
// (stop_signals.h), the command line from argv, the console over the
// process's terminal (linux_terminal.h), and an end by the signal itself
// after a stop.

#include "console/console.h"
#include "files/dos_files.h"
#include "platform/linux/linux_charset.h"
#include "platform/linux/linux_command_line.h"
#include "platform/linux/linux_host_files.h"
#include "platform/linux/linux_terminal.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/stop_signals.h"
#include "services/host_platform.h"
#include "text/run_stop.h"

namespace volra {
namespace {

class LinuxPlatform final : public CommonHostPlatform {
 public:
  LinuxPlatform(int argc, char** argv, const linux_host::StandardStreams& streams)
      : CommonHostPlatform(!streams.output, [&] { return linux_host::linuxCommandLine(argc, argv); }) {}
  // The console, the files and the terminal go while the stop signals are
  // still caught.
  ~LinuxPlatform() override { letGo(); }

  // The terminal is put back after the console has pushed its output into
  // it, and before a stop's signal ends the process.
  int finish(int runExitCode) override {
    letGo();
    const std::optional<std::string> writeFailure = terminal_ ? terminal_->writeFailure() : std::nullopt;
    terminal_.reset();
    if (const int signal = linux_host::pendingStop(); signal != 0) linux_host::endBySignal(signal);
    return reportOnOutput(runExitCode, writeFailure);
  }

 private:
  std::unique_ptr<ConsoleServices> makeConsole() override {
    terminal_ = std::make_unique<linux_host::LinuxTerminal>();
    return std::make_unique<Console>(*terminal_);
  }
  std::unique_ptr<FileServices> makeFiles() override {
    return std::make_unique<files::DosFiles>(linux_host::linuxHostFiles());
  }
  void tellStandardError(std::string_view line) override { linux_host::tellStandardError(line); }

  // Installed before anything else is made, put back last.
  const linux_host::StopSignals stopSignals_;
  // The console's terminal, kept by the platform so that what became of its
  // writes is still known once the console has gone.
  std::unique_ptr<linux_host::LinuxTerminal> terminal_;
};

}  // namespace

// The standard streams come first: nothing may open a descriptor before
// the closed ones have theirs.
std::unique_ptr<HostPlatform> makeHostPlatform(int argc, char** argv) {
  const linux_host::StandardStreams streams = linux_host::openClosedStandardStreams();
  return std::make_unique<LinuxPlatform>(argc, argv, streams);
}

std::unique_ptr<FileServices> makeHostFiles(const std::string& directory) {
  return std::make_unique<files::DosFiles>(linux_host::linuxHostFiles(directory));
}

std::optional<std::string> hostCp932ToUtf8(std::string_view cp932) { return linux_host::cp932ToUtf8(cp932); }
std::optional<std::string> hostUtf8ToCp932(std::string_view utf8) { return linux_host::utf8ToCp932(utf8); }
std::optional<std::string> hostCp932ToEucJp(std::string_view cp932) { return linux_host::iconvCp932().toEucJp(cp932); }
std::optional<std::string> hostEucJpToCp932(std::string_view eucJp) {
  return linux_host::iconvCp932().fromEucJp(eucJp);
}

}  // namespace volra

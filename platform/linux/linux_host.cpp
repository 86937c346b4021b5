// The host platform of a Linux build: the stop signals for the whole run
// (stop_signals.h), the command line from argv, the console over the
// process's terminal (linux_terminal.h), and an end by the signal itself
// after a stop.

#include "console/console.h"
#include "files/dos_files.h"
#include "platform/linux/linux_charset.h"
#include "platform/linux/linux_command_line.h"
#include "platform/linux/linux_host_files.h"
#include "platform/linux/linux_terminal.h"
#include "platform/linux/stop_signals.h"
#include "services/host_platform.h"
#include "text/run_stop.h"

namespace volra {
namespace {

class LinuxPlatform final : public CommonHostPlatform {
 public:
  LinuxPlatform(int argc, char** argv) : CommonHostPlatform([&] { return linux_host::linuxCommandLine(argc, argv); }) {}
  // The console and the files go while the stop signals are still caught.
  ~LinuxPlatform() override { letGo(); }

  int finish(int runExitCode) override {
    letGo();
    if (const int signal = linux_host::pendingStop(); signal != 0) linux_host::endBySignal(signal);
    return runExitCode;
  }

 private:
  std::unique_ptr<ConsoleServices> makeConsole() override {
    return std::make_unique<Console>(std::make_unique<linux_host::LinuxTerminal>());
  }
  std::unique_ptr<FileServices> makeFiles() override {
    return std::make_unique<files::DosFiles>(linux_host::linuxHostFiles());
  }

  // Installed before anything else is made, put back last.
  const linux_host::StopSignals stopSignals_;
};

}  // namespace

std::unique_ptr<HostPlatform> makeHostPlatform(int argc, char** argv) {
  return std::make_unique<LinuxPlatform>(argc, argv);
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

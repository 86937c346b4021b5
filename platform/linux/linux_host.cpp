// The host platform of a Linux build.

#include "platform/host_platform.h"

#include "platform/linux/linux_charset.h"
#include "platform/linux/linux_command_line.h"
#include "platform/linux/linux_files.h"
#include "platform/linux/terminal_console.h"

namespace volra {
namespace {

class LinuxPlatform final : public HostPlatform {
 public:
  LinuxPlatform(int argc, char** argv) : commandLine_(linux_host::linuxCommandLine(argc, argv)) {}

  ConsoleServices& console() override { return console_; }
  FileServices& files() override { return files_; }
  const CommandLine& commandLine() const override { return commandLine_; }
  int exitCode(int runExitCode) const override { return runExitCode; }

 private:
  TerminalConsole console_;
  LinuxFiles files_;
  CommandLine commandLine_;
};

}  // namespace

std::unique_ptr<HostPlatform> makeHostPlatform(int argc, char** argv) {
  return std::make_unique<LinuxPlatform>(argc, argv);
}

std::unique_ptr<FileServices> makeHostFiles(const std::string& directory) {
  return std::make_unique<LinuxFiles>(directory);
}

std::optional<std::string> hostCp932ToUtf8(std::string_view cp932) { return linux_host::cp932ToUtf8(cp932); }
std::optional<std::string> hostUtf8ToCp932(std::string_view utf8) { return linux_host::utf8ToCp932(utf8); }

}  // namespace volra

// The host platform of a Windows build.
//
// The command line is the process's wide command line (GetCommandLineW), not
// main's argv, which the C runtime has already narrowed to the ANSI code
// page.  The exit code is the run's, or kStoppedExitCode after a stop
// request (windows_stop.h).

#include "platform/host_platform.h"

#include <windows.h>

#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_command_line.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_files.h"
#include "platform/windows/windows_stop.h"

namespace volra {
namespace {

class WindowsPlatform final : public HostPlatform {
 public:
  WindowsPlatform() : commandLine_(windows_host::windowsCommandLine(::GetCommandLineW())) {}

  ConsoleServices& console() override { return console_; }
  FileServices& files() override { return files_; }
  const CommandLine& commandLine() const override { return commandLine_; }
  int exitCode(int runExitCode) const override {
    return console_.stopped() ? windows_host::kStoppedExitCode : runExitCode;
  }

 private:
  WindowsConsole console_;
  WindowsFiles files_;
  CommandLine commandLine_;
};

}  // namespace

std::unique_ptr<HostPlatform> makeHostPlatform(int, char**) { return std::make_unique<WindowsPlatform>(); }

std::unique_ptr<FileServices> makeHostFiles(const std::string& directory) {
  return std::make_unique<WindowsFiles>(windows_host::utf8ToWide(directory).value_or(std::wstring()));
}

std::optional<std::string> hostCp932ToUtf8(std::string_view cp932) { return windows_host::cp932ToUtf8(cp932); }
std::optional<std::string> hostUtf8ToCp932(std::string_view utf8) { return windows_host::utf8ToCp932(utf8); }
std::optional<std::string> hostCp932ToEucJp(std::string_view cp932) { return windows_host::cp932ToEucJp(cp932); }
std::optional<std::string> hostEucJpToCp932(std::string_view eucJp) { return windows_host::eucJpToCp932(eucJp); }

}  // namespace volra

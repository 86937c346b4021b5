// The host platform of a Windows build: the console over the process's
// console or redirected handles (windows_terminal.h).
//
// The command line is the process's wide command line (GetCommandLineW), not
// main's argv, which the C runtime has already narrowed to the ANSI code
// page.  The exit code is the run's, or kStoppedExitCode after a stop
// request (windows_stop.h): Ctrl-Break, Ctrl-C where it is no key, the
// console window closed.

#include <windows.h>

#include "console/console.h"
#include "files/dos_files.h"
#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_command_line.h"
#include "platform/windows/windows_host_files.h"
#include "platform/windows/windows_stop.h"
#include "platform/windows/windows_terminal.h"
#include "services/host_platform.h"
#include "text/euc_jp.h"
#include "text/run_stop.h"

namespace volra {
namespace {

class WindowsPlatform final : public CommonHostPlatform {
 public:
  WindowsPlatform() : CommonHostPlatform([] { return windows_host::windowsCommandLine(::GetCommandLineW()); }) {}

  int finish(int runExitCode) override {
    const bool stopped = windows_host::stopRequested();
    letGo();
    return stopped ? windows_host::kStoppedExitCode : runExitCode;
  }

 private:
  // The console first (CommonHostPlatform makes it so): its terminal holds
  // the stop handler, which the table reads look at too.
  std::unique_ptr<ConsoleServices> makeConsole() override {
    return std::make_unique<Console>(std::make_unique<windows_host::WindowsTerminal>());
  }
  std::unique_ptr<FileServices> makeFiles() override {
    return std::make_unique<files::DosFiles>(std::make_unique<WindowsHostFiles>());
  }
};

}  // namespace

std::unique_ptr<HostPlatform> makeHostPlatform(int, char**) { return std::make_unique<WindowsPlatform>(); }

std::unique_ptr<FileServices> makeHostFiles(const std::string& directory) {
  return std::make_unique<files::DosFiles>(
      std::make_unique<WindowsHostFiles>(windows_host::utf8ToWide(directory).value_or(std::wstring())));
}

std::optional<std::string> hostCp932ToUtf8(std::string_view cp932) { return windows_host::cp932ToUtf8(cp932); }
std::optional<std::string> hostUtf8ToCp932(std::string_view utf8) { return windows_host::utf8ToCp932(utf8); }
std::optional<std::string> hostCp932ToEucJp(std::string_view cp932) { return sjisToEucJp(cp932); }
std::optional<std::string> hostEucJpToCp932(std::string_view eucJp) { return eucJpToSjis(eucJp); }

}  // namespace volra

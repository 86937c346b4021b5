// The host platform of a Windows build: the console over the process's
// console or redirected handles (windows_terminal.h).
//
// The command line is the process's wide command line (GetCommandLineW), not
// main's argv, which the C runtime has already narrowed to the ANSI code
// page.  Standard output counts as closed when GetStdHandle gives no handle.
// The exit code is the run's, or kStoppedExitCode after a stop request
// (windows_stop.h): Ctrl-Break, Ctrl-C where it is no key, the console
// window closed.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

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

bool isHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

class WindowsPlatform final : public CommonHostPlatform {
 public:
  WindowsPlatform()
      : CommonHostPlatform(!isHandle(::GetStdHandle(STD_OUTPUT_HANDLE)),
                           [] { return windows_host::windowsCommandLine(::GetCommandLineW()); }) {}
  // The console and the files go before the terminal they write to.
  ~WindowsPlatform() override { letGo(); }

  // The terminal is put back after the console has pushed its output into
  // it.
  int finish(int runExitCode) override {
    const bool stopped = windows_host::stopRequested();
    letGo();
    const std::optional<std::string> writeFailure = terminal_ ? terminal_->writeFailure() : std::nullopt;
    terminal_.reset();
    return stopped ? windows_host::kStoppedExitCode : reportOnOutput(runExitCode, writeFailure);
  }

 private:
  // The console first (CommonHostPlatform makes it so): its terminal holds
  // the stop handler, which the table reads look at too.
  std::unique_ptr<ConsoleServices> makeConsole() override {
    terminal_ = std::make_unique<windows_host::WindowsTerminal>();
    return std::make_unique<Console>(*terminal_);
  }
  std::unique_ptr<FileServices> makeFiles() override {
    return std::make_unique<files::DosFiles>(std::make_unique<WindowsHostFiles>());
  }
  // As UTF-16 to a console, as UTF-8 otherwise, with CR LF.
  void tellStandardError(std::string_view line) override {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!isHandle(error)) return;
    const std::string text = std::string(line) + "\r\n";
    DWORD mode = 0;
    DWORD n = 0;
    if (::GetConsoleMode(error, &mode)) {
      const std::wstring wide = windows_host::utf8ToWide(text).value_or(L"");
      (void)::WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr);
    } else {
      (void)::WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    }
  }

  // The console's terminal, kept by the platform so that what became of its
  // writes is still known once the console has gone.
  std::unique_ptr<windows_host::WindowsTerminal> terminal_;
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

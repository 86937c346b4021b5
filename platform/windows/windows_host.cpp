// The host platform of a Windows build: the console over the process's
// console or redirected handles (windows_terminal.h).
//
// The command line is the process's wide command line (GetCommandLineW), not
// main's argv, which the C runtime has already narrowed to the ANSI code
// page.  The exit code is the run's, or kStoppedExitCode after a stop
// request (windows_stop.h): Ctrl-Break, Ctrl-C where it is no key, the
// console window closed.

#include <windows.h>

#include <cstdio>

#include "console/console.h"
#include "files/dos_files.h"
#include "platform/host_platform.h"
#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_command_line.h"
#include "platform/windows/windows_host_files.h"
#include "platform/windows/windows_stop.h"
#include "platform/windows/windows_terminal.h"
#include "text/run_stop.h"

namespace volra {
namespace {

class WindowsPlatform final : public HostPlatform {
 public:
  WindowsPlatform() {
    try {
      commandLine_ = windows_host::windowsCommandLine(::GetCommandLineW());
    } catch (const RunFailure& f) {
      failure_ = f.message;
    }
  }

  const CommandLine& commandLine() const override { return commandLine_; }
  const std::optional<std::string>& commandLineFailure() const override { return failure_; }
  bool writeStandardOutput(std::string_view text) override {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  }
  ConsoleServices& console() override {
    make();
    return *console_;
  }
  FileServices& files() override {
    make();
    return *files_;
  }
  int finish(int runExitCode) override {
    const bool stopped = windows_host::stopRequested();
    files_.reset();
    console_.reset();  // the output pushed out and the console put back
    return stopped ? windows_host::kStoppedExitCode : runExitCode;
  }

 private:
  void make() {
    // The console first: its terminal holds the stop handler, which the
    // table reads look at too.
    if (!console_) console_ = std::make_unique<Console>(std::make_unique<windows_host::WindowsTerminal>());
    if (!files_) files_ = std::make_unique<files::DosFiles>(std::make_unique<WindowsHostFiles>());
  }

  CommandLine commandLine_;
  std::optional<std::string> failure_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<FileServices> files_;
};

}  // namespace

std::unique_ptr<HostPlatform> makeHostPlatform(int, char**) { return std::make_unique<WindowsPlatform>(); }

std::unique_ptr<FileServices> makeHostFiles(const std::string& directory) {
  return std::make_unique<files::DosFiles>(
      std::make_unique<WindowsHostFiles>(windows_host::utf8ToWide(directory).value_or(std::wstring())));
}

std::optional<std::string> hostCp932ToUtf8(std::string_view cp932) { return windows_host::cp932ToUtf8(cp932); }
std::optional<std::string> hostUtf8ToCp932(std::string_view utf8) { return windows_host::utf8ToCp932(utf8); }
std::optional<std::string> hostCp932ToEucJp(std::string_view cp932) { return windows_host::cp932ToEucJp(cp932); }
std::optional<std::string> hostEucJpToCp932(std::string_view eucJp) { return windows_host::eucJpToCp932(eucJp); }

}  // namespace volra

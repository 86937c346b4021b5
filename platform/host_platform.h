#pragma once
// The real console, files and command line of the system volra is built for.
//
// Declared once here and defined by the one platform library the build links
// (platform/linux/linux_host.cpp or platform/windows/windows_host.cpp), so
// that main, the tests and the test helpers name no operating system.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/command_line.h"
#include "platform/console_services.h"
#include "platform/file_services.h"

namespace volra {

// Everything one run takes from the system, made once in main.  Making it
// sets up the system's stop requests (signals on Linux, console events on
// Windows) and reads the command line.
class HostPlatform {
 public:
  virtual ~HostPlatform() = default;

  // The command line; empty when commandLineFailure() holds a message.
  [[nodiscard]] virtual const CommandLine& commandLine() const = 0;
  // The failure report's message (Shift-JIS) when the command line could not
  // be taken (longer than a text can be), or nothing.
  [[nodiscard]] virtual const std::optional<std::string>& commandLineFailure() const = 0;
  // Writes text straight to standard output and flushes it, with no console
  // made: the version line for scripts.  False when that failed.
  [[nodiscard]] virtual bool writeStandardOutput(std::string_view text) = 0;
  // The console and the files, made on the first call of either.
  [[nodiscard]] virtual ConsoleServices& console() = 0;
  [[nodiscard]] virtual FileServices& files() = 0;
  // Puts the console back (its output pushed out) and gives the process's
  // exit code after the run returned runExitCode: that code, unless the
  // system asked the run to stop, when the process ends the system's own way
  // for such an end (the platform's header says how).  Called once, last.
  [[nodiscard]] virtual int finish(int runExitCode) = 0;
};

// The console of the process's standard input and output, the files of the
// current directory, and the command line: argc and argv as main received
// them, or the system's own command line where it keeps a fuller one.
[[nodiscard]] std::unique_ptr<HostPlatform> makeHostPlatform(int argc, char** argv);

// The real file services over the host directory `directory` (UTF-8), which
// stands for the current directory; for tests that hold the fake files and
// the real ones to the same cases.
[[nodiscard]] std::unique_ptr<FileServices> makeHostFiles(const std::string& directory);

// CP932 and UTF-8 through the system's own converter: nothing when the text
// does not convert.
[[nodiscard]] std::optional<std::string> hostCp932ToUtf8(std::string_view cp932);
[[nodiscard]] std::optional<std::string> hostUtf8ToCp932(std::string_view utf8);
// The same for EUC-JP (JIS X 0201 and JIS X 0208 only).
[[nodiscard]] std::optional<std::string> hostCp932ToEucJp(std::string_view cp932);
[[nodiscard]] std::optional<std::string> hostEucJpToCp932(std::string_view eucJp);

}  // namespace volra

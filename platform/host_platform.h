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

// Everything one run takes from the system, made once in main.
class HostPlatform {
 public:
  virtual ~HostPlatform() = default;

  [[nodiscard]] virtual ConsoleServices& console() = 0;
  [[nodiscard]] virtual FileServices& files() = 0;
  [[nodiscard]] virtual const CommandLine& commandLine() const = 0;
  // The process's exit code after runVolra returned runExitCode: that code,
  // unless the system asked the run to stop meanwhile, when the system's own
  // code for such an end is returned (the platform's header says which).
  [[nodiscard]] virtual int exitCode(int runExitCode) const = 0;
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

}  // namespace volra

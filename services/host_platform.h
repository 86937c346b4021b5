#pragma once
// The real console, files and command line of the system volra is built for.
//
// Declared once here and defined by the one platform library the build links
// (platform/linux/linux_host.cpp or platform/windows/windows_host.cpp), so
// that main, the tests and the test helpers name no operating system.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "services/command_line.h"
#include "services/console_services.h"
#include "services/file_services.h"
#include "text/run_stop.h"

namespace volra {

// Everything one run takes from the system, made once in main.  Making it
// looks at the standard streams first, before anything is opened, then sets
// up the system's stop requests (signals on Linux, console events on
// Windows) and reads the command line.
class HostPlatform {
 public:
  virtual ~HostPlatform() = default;

  // True when the process was started without standard output (a closed
  // descriptor, no handle).  Then nothing is run: main goes straight to
  // finish, which says so.
  [[nodiscard]] virtual bool outputClosed() const = 0;
  // The command line; empty when commandLineFailure() holds a message.
  [[nodiscard]] virtual const CommandLine& commandLine() const = 0;
  // The failure report's message (Shift-JIS) when the command line could not
  // be taken (longer than a text can be), or nothing.
  [[nodiscard]] virtual const std::optional<std::string>& commandLineFailure() const = 0;
  // Writes text straight to standard output and flushes it, with no console
  // made: the version line for scripts.  False when that failed, for a
  // reason that finish then tells.
  [[nodiscard]] virtual bool writeStandardOutput(std::string_view text) = 0;
  // The console and the files, made on the first call of either.
  [[nodiscard]] virtual ConsoleServices& console() = 0;
  [[nodiscard]] virtual FileServices& files() = 0;
  // A line for finish to write on standard error after the run, once the
  // terminal is put back: what a script's author should know about how the
  // run ended (its input's end).  A line about standard output takes its
  // place.  The last call counts.
  virtual void noteOnStandardError(std::string line) = 0;
  // Puts the console back (its output pushed out) and gives the process's
  // exit code after the run returned runExitCode: that code, unless the
  // system asked the run to stop, when the process ends the system's own way
  // for such an end (the platform's header says how), or standard output
  // was closed from the start or failed at a write (OutputFailure, the
  // version line's write), when finish tells standard error so in one line,
  // "volra: standard output is closed" or "volra: cannot write standard
  // output: " and the system's reason, and gives kExitFailure; otherwise it
  // writes the note given to noteOnStandardError, if any.  Called once,
  // last.
  [[nodiscard]] virtual int finish(int runExitCode) = 0;
};

// What a host platform holds whatever the system: the command line, taken
// once when the platform is made, the version line's way to standard output,
// and the console and the files, made on the first call of either, the
// console first, and the report on standard output at the end.  A system's
// platform says how each is made, how standard error is written and how a
// run finishes.
class CommonHostPlatform : public HostPlatform {
 public:
  bool outputClosed() const override { return outputClosed_; }
  const CommandLine& commandLine() const override { return commandLine_; }
  const std::optional<std::string>& commandLineFailure() const override { return failure_; }
  bool writeStandardOutput(std::string_view text) override {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
    versionFailure_ = std::strerror(errno);
    return false;
  }
  ConsoleServices& console() override {
    make();
    return *console_;
  }
  FileServices& files() override {
    make();
    return *files_;
  }
  void noteOnStandardError(std::string line) override { note_ = std::move(line); }

 protected:
  // outputClosed tells whether the process was started without standard
  // output.  Reads the command line with readCommandLine(), whose failure
  // (RunFailure) becomes commandLineFailure().
  template <typename Read>
  CommonHostPlatform(bool outputClosed, Read readCommandLine) : outputClosed_(outputClosed) {
    try {
      commandLine_ = readCommandLine();
    } catch (const RunFailure& failure) {
      failure_ = failure.message;
    }
  }
  [[nodiscard]] virtual std::unique_ptr<ConsoleServices> makeConsole() = 0;
  [[nodiscard]] virtual std::unique_ptr<FileServices> makeFiles() = 0;
  // Writes line and a line end to standard error, as far as it takes them;
  // nothing when there is none.
  virtual void tellStandardError(std::string_view line) = 0;
  // Lets the files go, and then the console, its output pushed out (and the
  // terminal put back, when the console owns it).
  void letGo() {
    files_.reset();
    console_.reset();
  }
  // The last step of finish for standard output, once the console has gone:
  // when it was closed from the start, or a write failed (writeFailure, the
  // system's reason for the console's first failed write, or the version
  // line's), tells standard error so in one line and returns kExitFailure;
  // otherwise tells standard error the run's note, if any, and returns
  // runExitCode.
  [[nodiscard]] int reportOnOutput(int runExitCode, const std::optional<std::string>& writeFailure) {
    const std::optional<std::string>& failure = writeFailure ? writeFailure : versionFailure_;
    if (!outputClosed_ && !failure) {
      if (note_) tellStandardError(*note_);
      return runExitCode;
    }
    tellStandardError(outputClosed_ ? std::string("volra: standard output is closed")
                                    : "volra: cannot write standard output: " + *failure);
    return kExitFailure;
  }

 private:
  void make() {
    if (!console_) console_ = makeConsole();
    if (!files_) files_ = makeFiles();
  }

  bool outputClosed_;
  CommandLine commandLine_;
  std::optional<std::string> failure_;
  std::optional<std::string> versionFailure_;
  std::optional<std::string> note_;
  std::unique_ptr<ConsoleServices> console_;
  std::unique_ptr<FileServices> files_;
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

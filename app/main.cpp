// volra: gives downloaded files back their own names.
#include <cstdio>
#include <optional>
#include <string>

#include "app/failure_ending.h"
#include "app/volra_run.h"
#include "platform/linux/linux_command_line.h"
#include "platform/linux/linux_files.h"
#include "platform/linux/stop_signals.h"
#include "platform/linux/terminal_console.h"
#include "text/run_stop.h"

int main(int argc, char** argv) {
  const volra::linux_host::StopSignals stopSignals;
  volra::CommandLine commandLine;
  std::optional<std::string> failure;  // a command line longer than a text can be
  try {
    commandLine = volra::linux_host::linuxCommandLine(argc, argv);
  } catch (const volra::RunFailure& f) {
    failure = f.message;
  }
  // For scripts: one line straight to standard output, with no console made.
  // --help wins over it.
  if (!failure && commandLine.version && !commandLine.help) {
    const bool written = std::fputs("volra " VOLRA_VERSION "\n", stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? volra::kExitNormal : volra::kExitFailure;
  }
  int exitCode = 0;
  {
    volra::TerminalConsole console;
    volra::LinuxFiles files;
    exitCode = failure ? volra::failureEnding(console, files, *failure) : volra::runVolra(console, files, commandLine);
  }  // the output pushed out and the terminal put back
  if (const int signal = volra::linux_host::pendingStop(); signal != 0) volra::linux_host::endBySignal(signal);
  return exitCode;
}

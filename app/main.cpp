// volra: gives downloaded files back their own names.
#include <cstdio>

#include "app/volra_run.h"
#include "platform/linux/linux_command_line.h"
#include "platform/linux/linux_files.h"
#include "platform/linux/terminal_console.h"
#include "text/run_stop.h"

int main(int argc, char** argv) {
  const volra::CommandLine commandLine = volra::linux_host::linuxCommandLine(argc, argv);
  // For scripts: one line straight to standard output, with no console made.
  // --help wins over it.
  if (commandLine.version && !commandLine.help) {
    const bool written = std::fputs("volra " VOLRA_VERSION "\n", stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? volra::kExitNormal : volra::kExitFailure;
  }
  volra::TerminalConsole console;
  volra::LinuxFiles files;
  return volra::runVolra(console, files, commandLine);
}

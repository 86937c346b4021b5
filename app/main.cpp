// volra: gives downloaded files back their own names.
#include "app/volra_run.h"
#include "platform/linux/linux_command_line.h"
#include "platform/linux/linux_files.h"
#include "platform/linux/stop_signals.h"
#include "platform/linux/terminal_console.h"

int main(int argc, char** argv) {
  const volra::linux_host::StopSignals stopSignals;
  int exitCode = 0;
  {
    volra::TerminalConsole console;
    volra::LinuxFiles files;
    exitCode = volra::runVolra(console, files, volra::linux_host::linuxCommandLine(argc, argv));
  }  // the output pushed out and the terminal put back
  if (const int signal = volra::linux_host::pendingStop(); signal != 0) volra::linux_host::endBySignal(signal);
  return exitCode;
}

// volra: gives downloaded files back their own names.
#include "app/volra_run.h"
#include "platform/linux/linux_command_line.h"
#include "platform/linux/linux_files.h"
#include "platform/linux/terminal_console.h"

int main(int argc, char** argv) {
  volra::TerminalConsole console;
  volra::LinuxFiles files;
  return volra::runVolra(console, files, volra::linux_host::linuxCommandLine(argc, argv));
}

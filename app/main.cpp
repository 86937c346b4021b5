// volra: gives downloaded files back their own names.
#include <string>
#include <vector>

#include "app/volra_run.h"
#include "platform/linux_files.h"
#include "platform/terminal_console.h"

int main(int argc, char** argv) {
  volra::TerminalConsole console;
  volra::LinuxFiles files(std::vector<std::string>(argv + 1, argv + argc));
  return volra::runVolra(console, files);
}

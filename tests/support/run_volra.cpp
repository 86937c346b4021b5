/*
 * Builds the command for the program under test, behind an emulator if one is named, and runs it
 * through startProcess. runVolra feeds it from a scratch file, drains its output and then collects
 * its exit code. It relies on startVolra closing the descriptors it is given: an open write end
 * here would keep readAll from ending.
 */
#include "tests/support/run_volra.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/process.h"

namespace volra::testing {

std::string volraBinary() {
  const char* fromEnv = std::getenv("VOLRA_BINARY");
  // An empty variable counts as unset, and the path compiled in is used.
  if (fromEnv && *fromEnv) return fromEnv;
  return VOLRA_BINARY;
}

std::string volraEmulator() {
  const char* fromEnv = std::getenv("VOLRA_EMULATOR");
  return fromEnv ? fromEnv : "";
}

pid_t startVolra(const std::string& dir, const std::vector<std::string>& args, int input, int output, int error) {
  std::vector<std::string> command;
  if (const std::string emulator = volraEmulator(); !emulator.empty()) command.push_back(emulator);
  command.push_back(volraBinary());
  command.insert(command.end(), args.begin(), args.end());
  ChildSetup setup;
  setup.input = input;
  setup.output = output;
  setup.error = error;
  setup.dir = dir;
  const pid_t pid = startProcess(command, setup);
  // Negative values stand for no descriptor and are skipped.
  for (const int fd : {input, output, error}) {
    if (fd >= 0) ::close(fd);
  }
  return pid;
}

RunResult runVolra(const std::string& dir, const std::vector<std::string>& args, const std::string& input) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = startVolra(dir, args, scratchFile(input), out[1]);
  RunResult result;
  result.output = readAll(out[0]);
  ::close(out[0]);
  const Ending ending = waitFor(pid);
  // Exit codes run from 0 to 255, so -1 can only mean a signal.
  result.exitCode = ending.signalled ? -1 : ending.code;
  return result;
}

}  // namespace volra::testing

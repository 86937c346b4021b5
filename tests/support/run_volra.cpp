#include "tests/support/run_volra.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace volra::testing {

std::string volraBinary() {
  const char* fromEnv = std::getenv("VOLRA_BINARY");
  if (fromEnv && *fromEnv) return fromEnv;
  return VOLRA_BINARY;
}

std::string volraEmulator() {
  const char* fromEnv = std::getenv("VOLRA_EMULATOR");
  return fromEnv ? fromEnv : "";
}

RunResult runVolra(const std::string& dir, const std::vector<std::string>& args, const std::string& input) {
  char inputPath[] = "/tmp/volra-input-XXXXXX";
  int inputFd = mkstemp(inputPath);
  if (inputFd < 0) throw std::runtime_error("mkstemp failed");
  if (!input.empty() && ::write(inputFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("cannot write input");
  }
  ::lseek(inputFd, 0, SEEK_SET);
  ::unlink(inputPath);

  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  const std::string binary = volraBinary();
  const std::string emulator = volraEmulator();
  std::vector<char*> argv;
  if (!emulator.empty()) argv.push_back(const_cast<char*>(emulator.c_str()));
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(inputFd, 0);
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::close(inputFd);
    if (::chdir(dir.c_str()) != 0) _exit(126);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(out[1]);
  ::close(inputFd);
  RunResult result;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace volra::testing

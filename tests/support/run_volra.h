#pragma once
// Runs the built volra as a user would, with standard input and output
// redirected, and keeps what it printed.

#include <sys/types.h>

#include <string>
#include <vector>

namespace volra::testing {

struct RunResult {
  std::string output;  // the exact bytes written to standard output
  int exitCode = -1;   // -1 when the program did not exit normally
};

// Runs volra in directory `dir` with `args` (UTF-8, as a shell would pass
// them), feeding `input` as standard input.  The binary is the one the build
// made (VOLRA_BINARY), unless the environment names another in VOLRA_BINARY;
// when the environment names a program in VOLRA_EMULATOR, that program is
// started with the binary and the arguments (a Windows build's volra.exe
// under wine).  Both are absolute paths.
RunResult runVolra(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "");

// Starts volra as runVolra does, in dir with args, on the descriptors input
// and output (and error, unless it is -1) as its standard input and output
// (and error), which are closed here once the child has them; kClosedStream
// (tests/support/process.h) starts it with that stream closed.  Returns its
// pid, for waitFor.
pid_t startVolra(const std::string& dir, const std::vector<std::string>& args, int input, int output, int error = -1);

// The path of the volra binary under test.
std::string volraBinary();
// The program that runs it, or the empty string when it runs by itself.
std::string volraEmulator();

}  // namespace volra::testing

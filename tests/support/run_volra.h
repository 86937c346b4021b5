#pragma once
// Runs the built volra as a user would, with standard input and output
// redirected, and keeps what it printed.

#include <string>
#include <vector>

namespace volra::testing {

struct RunResult {
  std::string output;  // the exact bytes written to standard output
  int exitCode = -1;   // -1 when the program did not exit normally
};

// Runs volra in directory `dir` with `args` (UTF-8, as a shell would pass
// them), feeding `input` as standard input.  The binary is the one the build
// made (VOLRA_BINARY), unless the environment names another in VOLRA_BINARY.
RunResult runVolra(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "");

// The path of the volra binary under test.
std::string volraBinary();

}  // namespace volra::testing

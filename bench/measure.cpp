// Runs a command and reports its wall time, user CPU time and peak memory on
// one line:
//
//   volra_bench_measure OUTPUT COMMAND [ARG...]
//   -> "wall_s=0.123456 user_s=0.012345 maxrss_kib=2345 exit=0"  (on standard error)
//
// The command inherits standard input and writes its standard output to the
// file OUTPUT.  Wall time runs from just before the fork to the end of the
// wait; peak memory is the child's maximum resident set size from wait4
// (which counts this small program's own pages at the fork, about 1 MiB, as
// a floor).  The child is started by the tests' own process helpers
// (tests/support/process.h), built into this program without GoogleTest.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/process.h"

int main(int argc, char** argv) {
  using namespace volra::testing;
  if (argc < 3) {
    std::fprintf(stderr, "usage: volra_bench_measure OUTPUT COMMAND [ARG...]\n");
    return 2;
  }
  const int out = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    std::perror(argv[1]);
    return 2;
  }
  const std::vector<std::string> command(argv + 2, argv + argc);
  ChildSetup setup;
  setup.output = out;
  timespec start{}, end{};
  rusage usage{};
  Ending ending;
  try {
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    ending = waitFor(startProcess(command, setup), &usage);
    ::clock_gettime(CLOCK_MONOTONIC, &end);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "volra_bench_measure: %s\n", e.what());
    return 2;
  }
  const double wall =
      static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  const int code = ending.signalled ? 128 + ending.code : ending.code;
  const double user = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  std::fprintf(stderr, "wall_s=%.6f user_s=%.6f maxrss_kib=%ld exit=%d\n", wall, user, usage.ru_maxrss, code);
  return 0;
}

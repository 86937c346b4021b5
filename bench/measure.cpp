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
// a floor).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: volra_bench_measure OUTPUT COMMAND [ARG...]\n");
    return 2;
  }
  const int out = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    std::perror(argv[1]);
    return 2;
  }
  timespec start{}, end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out, 1);
    ::execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) {
    std::perror("volra_bench_measure");
    return 2;
  }
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  const double wall =
      static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const double user = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  std::fprintf(stderr, "wall_s=%.6f user_s=%.6f maxrss_kib=%ld exit=%d\n", wall, user, usage.ru_maxrss, code);
  return 0;
}

#include "platform/linux/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/linux/linux_fd.h"

namespace volra::linux_host {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// /dev/null on fd, which is closed; the lower ones are open, so open(2)
// gives fd itself, and anything else is moved there.
void openNullOn(int fd, int flags) {
  const int opened = retryOnInterrupt([flags] { return ::open("/dev/null", flags); });
  if (opened < 0 || opened == fd) return;
  (void)::dup2(opened, fd);
  ::close(opened);
}

}  // namespace

StandardStreams openClosedStandardStreams() {
  StandardStreams streams;
  bool* const open[] = {&streams.input, &streams.output, &streams.error};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    *open[fd] = isOpen(fd);
    if (!*open[fd]) openNullOn(fd, fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
  return streams;
}

void tellStandardError(std::string_view line) {
  const std::string text = std::string(line) + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = retryOnInterrupt([&] { return ::write(STDERR_FILENO, text.data() + done, text.size() - done); });
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace volra::linux_host

#pragma once
// An owned file descriptor, closed when it goes.  Linux side of the platform.

#include <errno.h>
#include <unistd.h>

#include <utility>

namespace volra::linux_host {

// Calls op until it ends otherwise than by EINTR (a signal handler ran
// meanwhile) and returns its last result: for the system calls that report
// failure as a negative value and errno.
template <typename Op>
auto retryOnInterrupt(Op op) {
  decltype(op()) result;
  do {
    result = op();
  } while (result < 0 && errno == EINTR);
  return result;
}

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the descriptor now.  A close error is not reported: the program
  // has already written everything through write(2) and checked each write.
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace volra::linux_host

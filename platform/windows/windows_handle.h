#pragma once
// An owned Windows handle, closed when it goes.  Windows side of the
// platform.

#include <windows.h>

#include <utility>

namespace volra::windows_host {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  // Takes h, which may be INVALID_HANDLE_VALUE or null for none.
  explicit UniqueHandle(HANDLE h) : handle_(h == nullptr ? INVALID_HANDLE_VALUE : h) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  [[nodiscard]] HANDLE get() const { return handle_; }
  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Closes the handle now.  A close error is not reported: every write has
  // been checked when it was made.
  void reset() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace volra::windows_host

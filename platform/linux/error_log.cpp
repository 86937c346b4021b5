#include "platform/linux/error_log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/linux_errors.h"
#include "text/run_stop.h"

namespace volra::linux_host {
namespace {

// The end mark is looked for within the log's last 128 bytes.
constexpr off_t kEndMarkWindow = 128;
constexpr char kEndMark = '\x1A';

// The offset of the first end mark within the last 128 bytes of fd, a file
// of size bytes, or -1 for none.
off_t findEndMark(int fd, off_t size) {
  const off_t window = std::min<off_t>(size, kEndMarkWindow);
  std::string tail(static_cast<std::size_t>(window), '\0');
  std::size_t got = 0;
  while (got < tail.size()) {
    const ssize_t n = retryOnInterrupt(
        [&] { return ::pread(fd, tail.data() + got, tail.size() - got, size - window + static_cast<off_t>(got)); });
    if (n < 0) failWithErrno(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  tail.resize(got);
  const std::size_t mark = tail.find(kEndMark);
  return mark == std::string::npos ? -1 : size - window + static_cast<off_t>(mark);
}

void writeWhole(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = retryOnInterrupt([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
    if (n < 0) {
      const int error = errno;
      // Keep the log to whole lines: take back the part that was written.
      struct stat st;
      if (done > 0 && ::fstat(fd, &st) == 0) (void)::ftruncate(fd, st.st_size - static_cast<off_t>(done));
      failWithErrno(error);
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void ErrorLog::start(UniqueFd file, off_t size) {
  close();
  cut_ = findEndMark(file.get(), size);
  file_ = std::move(file);
}

void ErrorLog::close() {
  file_.reset();
  cut_ = -1;
}

int ErrorLog::flushToDevice() {
  if (!file_.valid()) return 0;
  return retryOnInterrupt([&] { return ::fsync(file_.get()); }) == 0 ? 0 : errno;
}

void ErrorLog::writeLine(const std::string& bytes) {
  if (!file_.valid()) throw RunFailure{"Bad file number"};
  if (cut_ >= 0) {
    // Bytes after an end mark are not text; the new lines replace them.
    if (::ftruncate(file_.get(), cut_) != 0) failWithErrno(errno);
    cut_ = -1;
  }
  writeWhole(file_.get(), bytes + "\r\n");
}

}  // namespace volra::linux_host

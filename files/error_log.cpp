#include "files/error_log.h"

#include <algorithm>

#include "text/run_stop.h"

namespace volra::files {
namespace {

// The end mark is looked for within the log's last 128 bytes.
constexpr std::uint64_t kEndMarkWindow = 128;
constexpr char kEndMark = '\x1A';

// The offset of the first end mark within the last 128 bytes of file, of
// size bytes, or nothing.
std::optional<std::uint64_t> findEndMark(HostFile& file, std::uint64_t size) {
  const std::uint64_t window = std::min(size, kEndMarkWindow);
  std::string tail(static_cast<std::size_t>(window), '\0');
  std::size_t got = 0;
  while (got < tail.size()) {
    const std::size_t n = file.readAt(size - window + got, tail.data() + got, tail.size() - got);
    if (n == 0) break;
    got += n;
  }
  tail.resize(got);
  const std::size_t mark = tail.find(kEndMark);
  if (mark == std::string::npos) return std::nullopt;
  return size - window + mark;
}

}  // namespace

void ErrorLog::start(std::unique_ptr<HostFile> file, std::uint64_t size) {
  close();
  cut_ = findEndMark(*file, size);
  file_ = std::move(file);
}

void ErrorLog::close() {
  file_.reset();
  cut_.reset();
}

std::optional<std::string> ErrorLog::flushToDevice() {
  if (!file_) return std::nullopt;
  return file_->sync();
}

void ErrorLog::writeLine(const std::string& bytes) {
  if (!file_) throw RunFailure{"Bad file number"};
  if (cut_) {
    // Bytes after an end mark are not text; the new lines replace them.
    file_->truncate(*cut_);
    cut_.reset();
  }
  const std::string line = bytes + "\r\n";
  std::size_t done = 0;
  while (done < line.size()) {
    try {
      done += file_->append(std::string_view(line).substr(done));
    } catch (const RunFailure&) {
      // Keep the log to whole lines: take back the part that was written.
      if (done > 0) {
        try {
          file_->truncate(file_->status().size - done);
        } catch (const RunFailure&) {
          // the write's own failure is the one reported
        }
      }
      throw;
    }
  }
}

}  // namespace volra::files

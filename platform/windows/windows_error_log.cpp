#include "platform/windows/windows_error_log.h"

#include <algorithm>

#include "platform/windows/windows_errors.h"
#include "text/run_stop.h"

namespace volra::windows_host {
namespace {

// The end mark is looked for within the log's last 128 bytes.
constexpr std::int64_t kEndMarkWindow = 128;
constexpr char kEndMark = '\x1A';

std::int64_t sizeOf(HANDLE file) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file, &size)) failWithLastError();
  return size.QuadPart;
}

OVERLAPPED at(std::int64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return where;
}

void cutAt(HANDLE file, std::int64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) failWithLastError();
}

// The offset of the first end mark within the last 128 bytes, or -1.
std::int64_t findEndMark(HANDLE file) {
  const std::int64_t size = sizeOf(file);
  const std::int64_t window = std::min(size, kEndMarkWindow);
  std::string tail(static_cast<std::size_t>(window), '\0');
  std::size_t got = 0;
  while (got < tail.size()) {
    OVERLAPPED where = at(size - window + static_cast<std::int64_t>(got));
    DWORD n = 0;
    if (!::ReadFile(file, tail.data() + got, static_cast<DWORD>(tail.size() - got), &n, &where)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      failWithError(error);
    }
    if (n == 0) break;
    got += n;
  }
  tail.resize(got);
  const std::size_t mark = tail.find(kEndMark);
  return mark == std::string::npos ? -1 : size - window + static_cast<std::int64_t>(mark);
}

}  // namespace

void ErrorLog::start(UniqueHandle file) {
  close();
  cut_ = findEndMark(file.get());
  file_ = std::move(file);
}

void ErrorLog::close() {
  file_.reset();
  cut_ = -1;
}

void ErrorLog::writeLine(const std::string& bytes) {
  if (!file_.valid()) throw RunFailure{"Bad file number"};
  if (cut_ >= 0) {
    // Bytes after an end mark are not text; the new lines replace them.
    cutAt(file_.get(), cut_);
    cut_ = -1;
  }
  const std::string line = bytes + "\r\n";
  const std::int64_t start = sizeOf(file_.get());
  std::size_t done = 0;
  while (done < line.size()) {
    // Both offsets all ones: at the end of the file, wherever that is now.
    OVERLAPPED atEnd{};
    atEnd.Offset = atEnd.OffsetHigh = 0xFFFFFFFF;
    DWORD n = 0;
    const DWORD left = static_cast<DWORD>(line.size() - done);
    const BOOL written = ::WriteFile(file_.get(), line.data() + done, left, &n, &atEnd);
    if (!written || n == 0) {
      // A write that takes nothing and reports nothing: the disk is full.
      const DWORD error = written ? ERROR_DISK_FULL : ::GetLastError();
      // Keep the log to whole lines: take back the part that was written.
      if (done > 0) {
        try {
          cutAt(file_.get(), start);
        } catch (const RunFailure&) {
          // the write's own failure is the one reported
        }
      }
      failWithError(error);
    }
    done += n;
  }
}

}  // namespace volra::windows_host

#include "platform/linux/table_reader.h"

#include <cerrno>

#include "platform/linux/linux_errors.h"

namespace volra::linux_host {
namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr int kEndMark = 0x1A;

}  // namespace

void TableReader::start(UniqueFd file) {
  file_ = std::move(file);
  buffer_.assign(kBlock, '\0');
  next_ = filled_ = 0;
  ended_ = false;
}

void TableReader::close() {
  file_.reset();
  buffer_.clear();
  next_ = filled_ = 0;
  ended_ = true;
}

int TableReader::peek() {
  if (next_ == filled_) {
    if (!file_.valid()) return -1;
    const ssize_t n = retryOnInterrupt([&] { return ::read(file_.get(), buffer_.data(), buffer_.size()); });
    if (n < 0) failWithErrno(errno);
    next_ = 0;
    filled_ = static_cast<std::size_t>(n);
    if (filled_ == 0) return -1;
  }
  return static_cast<unsigned char>(buffer_[next_]);
}

bool TableReader::atEnd() {
  if (ended_) return true;
  const int b = peek();
  if (b < 0 || b == kEndMark) ended_ = true;
  return ended_;
}

SjisText TableReader::readLine() {
  std::string line;
  // An LF that did not follow a line-ending CR stays in the line, and so
  // does a CR right after it.  "Right after" means the very next byte: a NUL
  // between them is dropped but still parts them.
  bool afterKeptLf = false;
  while (!atEnd()) {
    const char b = static_cast<char>(peek());
    ++next_;
    if (b == '\0') {
      afterKeptLf = false;
      continue;
    }
    if (b == '\r' && !afterKeptLf) {
      if (peek() == '\n') ++next_;
      break;
    }
    line += b;
    afterKeptLf = b == '\n';
    if (line.size() > SjisText::kMaxBytes) break;  // the text's own limit ends the run
  }
  return SjisText(line);
}

}  // namespace volra::linux_host

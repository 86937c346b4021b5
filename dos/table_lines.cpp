#include "dos/table_lines.h"

namespace volra::dos {
namespace {

constexpr int kEndMark = 0x1A;

}  // namespace

void TableLines::start(std::unique_ptr<ByteBlocks> source, std::size_t blockSize) {
  source_ = std::move(source);
  buffer_.assign(blockSize == 0 ? 1 : blockSize, '\0');
  next_ = filled_ = 0;
  ended_ = false;
}

void TableLines::close() {
  source_.reset();
  buffer_.clear();
  next_ = filled_ = 0;
  ended_ = true;
}

int TableLines::peek() {
  if (next_ == filled_) {
    if (!source_) return -1;
    next_ = 0;
    filled_ = source_->read(buffer_.data(), buffer_.size());
    if (filled_ == 0) return -1;
  }
  return static_cast<unsigned char>(buffer_[next_]);
}

bool TableLines::atEnd() {
  if (ended_) return true;
  const int b = peek();
  if (b < 0 || b == kEndMark) ended_ = true;
  return ended_;
}

SjisText TableLines::readLine() {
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

}  // namespace volra::dos

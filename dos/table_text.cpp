#include "dos/table_text.h"

#include <algorithm>
#include <utility>

#include "text/byte_scan.h"

namespace volra::dos {
namespace {

constexpr char kEndMark = '\x1A';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A UTF-8 character takes at most four bytes and becomes at least one, so a
// line of more raw bytes than this cannot fit in a text once converted.
constexpr std::size_t kMaxUtf8Line = 4 * (SjisText::kMaxBytes + 1);

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond
// U+10FFFF), checked as the bytes come in, block by block.
class Utf8Check {
 public:
  // Takes the next bytes; false from the first byte that cannot be UTF-8 on.
  bool feed(std::string_view bytes) {
    std::size_t i = 0;
    while (valid_ && i < bytes.size()) {
      // Between characters a run of bytes below 0x80 needs nothing: it is
      // passed over eight bytes at a time, up to the next byte above.
      if (due_ == 0) {
        i = byte_scan::findHigh(bytes, i);
        if (i == bytes.size()) break;
      }
      take(static_cast<unsigned char>(bytes[i++]));
    }
    return valid_;
  }
  // True when the bytes fed are whole UTF-8 characters, some above 0x7F.
  [[nodiscard]] bool isUtf8Text() const { return valid_ && due_ == 0 && sawHigh_; }

 private:
  void take(unsigned char b) {
    if (due_ > 0) {
      if (b < low_ || b > high_) valid_ = false;
      low_ = 0x80;
      high_ = 0xBF;
      --due_;
      return;
    }
    if (b < 0x80) return;
    sawHigh_ = true;
    if (b >= 0xC2 && b <= 0xDF) {
      due_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      due_ = 2;
      if (b == 0xE0) low_ = 0xA0;   // no overlong form
      if (b == 0xED) high_ = 0x9F;  // no surrogate
    } else if (b >= 0xF0 && b <= 0xF4) {
      due_ = 3;
      if (b == 0xF0) low_ = 0x90;
      if (b == 0xF4) high_ = 0x8F;  // nothing beyond U+10FFFF
    } else {
      valid_ = false;
    }
  }

  int due_ = 0;  // continuation bytes still to come
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
  bool sawHigh_ = false;
  bool valid_ = true;
};

// The bytes of the UTF-8 character that starts with b.
std::size_t utf8CharBytes(unsigned char b) {
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

// The Shift-JIS form of a UTF-8 line; a character Shift-JIS lacks becomes "?".
std::string utf8LineToSjis(std::string_view line, const Utf8ToSjis& convert) {
  if (std::optional<std::string> whole = convert(line)) return *whole;
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t n = std::min(utf8CharBytes(static_cast<unsigned char>(line[i])), line.size() - i);
    const std::optional<std::string> one = convert(line.substr(i, n));
    out += one ? *one : "?";
    i += n;
  }
  return out;
}

}  // namespace

void TableText::safePoint() const {
  if (safePoint_ != nullptr) safePoint_();
}

bool TableText::start(std::unique_ptr<ByteBlocks> source, Utf8ToSjis convert, SafePoint atSafePoint,
                      std::size_t blockSize) {
  source_ = std::move(source);
  convert_ = std::move(convert);
  safePoint_ = std::move(atSafePoint);
  buffer_.assign(blockSize == 0 ? 1 : blockSize, '\0');
  next_ = filled_ = 0;
  ended_ = false;
  utf8_ = false;

  // The whole table is looked at before its first line is read, when the
  // source can go back to its start (a pipe cannot: it is read once, as
  // Shift-JIS).
  if (!source_->rewind(0)) return utf8_;
  Utf8Check check;
  std::string first;  // the first bytes, for a byte-order mark
  bool atStart = true;
  for (;;) {
    this->safePoint();  // a long table is a safe point between its blocks
    const std::size_t n = source_->read(buffer_.data(), buffer_.size());
    if (n == 0) break;
    const std::string_view block(buffer_.data(), n);
    if (first.size() < kByteOrderMark.size()) first += block.substr(0, kByteOrderMark.size() - first.size());
    atStart = false;
    const std::size_t mark = block.find(kEndMark);
    if (!check.feed(block.substr(0, mark))) break;
    if (mark != std::string_view::npos) break;
  }
  const bool utf8 = convert_ != nullptr && check.isUtf8Text();
  const std::size_t skip = utf8 && first == kByteOrderMark ? kByteOrderMark.size() : 0;
  if (!atStart && !source_->rewind(skip)) return utf8_;  // read once: nothing left for the lines
  utf8_ = utf8;
  return utf8_;
}

void TableText::close() {
  source_.reset();
  buffer_.clear();
  next_ = filled_ = 0;
  ended_ = true;
}

int TableText::peek() {
  if (next_ == filled_) {
    if (!source_) return -1;
    safePoint();  // lines are read only between records: a safe point
    next_ = 0;
    filled_ = source_->read(buffer_.data(), buffer_.size());
    if (filled_ == 0) return -1;
  }
  return static_cast<unsigned char>(buffer_[next_]);
}

bool TableText::atEnd() {
  if (ended_) return true;
  const int b = peek();
  if (b < 0 || b == kEndMark) ended_ = true;
  return ended_;
}

SjisText TableText::readLine() {
  const std::size_t longest = utf8_ ? kMaxUtf8Line : SjisText::kMaxBytes;
  std::string line;
  while (!atEnd()) {
    // A run of ordinary bytes within the block goes in at once, up to the
    // byte past the limit; it ends at a line end, the end mark or the NUL
    // that is dropped.
    const std::size_t stop = std::min(filled_, next_ + (longest + 1 - line.size()));
    const std::size_t end =
        byte_scan::findFirstOf<'\0', '\n', '\r', kEndMark>(std::string_view(buffer_.data(), stop), next_);
    if (end > next_) {
      line.append(buffer_.data() + next_, end - next_);
      next_ = end;
      if (line.size() > longest) break;  // the text's own limit ends the run
      // The end of the block and the end mark are for the test above; the
      // other bytes the run stopped at are taken at once.
      if (next_ == filled_ || buffer_[next_] == kEndMark) continue;
    }
    const char b = static_cast<char>(peek());
    ++next_;
    if (b == '\0') continue;
    if (b == '\n') break;
    if (b == '\r') {
      // "Right after" is the very next byte: a NUL between them is dropped
      // but parts them, and the LF then ends a line of its own.
      if (peek() == '\n') ++next_;
      break;
    }
    line += b;
    if (line.size() > longest) break;  // the text's own limit ends the run
  }
  if (utf8_) return SjisText(utf8LineToSjis(line, convert_));
  return SjisText(std::move(line));
}

}  // namespace volra::dos

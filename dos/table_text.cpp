#include "dos/table_text.h"

#include <algorithm>
#include <utility>

#include "text/byte_scan.h"

namespace volra::dos {
namespace {

constexpr char kEndMark = '\x1A';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A UTF-8 or EUC-JP character takes at most four bytes and becomes at least
// one, so a line of more raw bytes than this cannot fit in a text once
// converted.
constexpr std::size_t kMaxConvertedLine = 4 * (SjisText::kMaxBytes + 1);

}  // namespace

void TableText::safePoint() const {
  if (safePoint_ != nullptr) safePoint_();
}

TableEncoding TableText::start(std::unique_ptr<ByteBlocks> source, Utf8ToSjis convert, SafePoint atSafePoint,
                               std::optional<TableEncoding> named, std::size_t blockSize) {
  source_ = std::move(source);
  convert_ = std::move(convert);
  safePoint_ = std::move(atSafePoint);
  buffer_.assign(blockSize == 0 ? 1 : blockSize, '\0');
  next_ = filled_ = 0;
  ended_ = false;
  encoding_ = TableEncoding::shiftJis;
  const auto usable = [this](TableEncoding e) {
    return e == TableEncoding::utf8 && convert_ == nullptr ? TableEncoding::shiftJis : e;
  };
  if (named) encoding_ = usable(*named);

  // The table is looked at before its first line is read, when the source
  // can go back to its start (a pipe cannot: it is read once, as named or as
  // Shift-JIS): all of it for the guess, and its first bytes for a UTF-8
  // byte-order mark.
  if (!source_->rewind(0)) return encoding_;
  EncodingGuess guess;
  bool guessing = !named;
  std::string first;
  bool atStart = true;
  const bool wantMark = !named || encoding_ == TableEncoding::utf8;
  while (guessing || (wantMark && first.size() < kByteOrderMark.size())) {
    this->safePoint();  // a long table is a safe point between its blocks
    const std::size_t n = source_->read(buffer_.data(), buffer_.size());
    if (n == 0) break;
    atStart = false;
    const std::string_view block(buffer_.data(), n);
    if (first.size() < kByteOrderMark.size()) first += block.substr(0, kByteOrderMark.size() - first.size());
    if (guessing) {
      const std::size_t mark = block.find(kEndMark);
      guessing = guess.feed(block.substr(0, mark)) && mark == std::string_view::npos;
    }
  }
  const TableEncoding encoding = named ? encoding_ : usable(guess.reading());
  const std::size_t skip = encoding == TableEncoding::utf8 && first == kByteOrderMark ? kByteOrderMark.size() : 0;
  if (!atStart && !source_->rewind(skip)) return encoding_;  // read once: nothing left for the lines
  encoding_ = encoding;
  return encoding_;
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
  const bool converted = encoding_ != TableEncoding::shiftJis;
  const std::size_t longest = converted ? kMaxConvertedLine : SjisText::kMaxBytes;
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
  switch (encoding_) {
    case TableEncoding::utf8:
      return SjisText(utf8LineToSjis(line, convert_));
    case TableEncoding::eucJp:
      return SjisText(eucJpLineToSjis(line));
    case TableEncoding::shiftJis:
      break;
  }
  return SjisText(std::move(line));
}

}  // namespace volra::dos

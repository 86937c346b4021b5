/*
 * Feeds an open descriptor to the portable table reader, which does the line splitting. start
 * hands it three things: the block source, the UTF-8 converter and stopIfPending as the callback
 * that can end a long read.
 */
#include "platform/linux/table_reader.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/linux/linux_charset.h"
#include "platform/linux/linux_errors.h"
#include "platform/linux/stop_signals.h"

namespace volra::linux_host {
namespace {

// The bytes of an open descriptor from its position when handed over.
class FdBlocks final : public dos::ByteBlocks {
 public:
  // file_ must stay declared before from_, since the lseek here uses the descriptor already moved
  // into it.
  explicit FdBlocks(UniqueFd file) : file_(std::move(file)), from_(::lseek(file_.get(), 0, SEEK_CUR)) {}

  std::size_t read(char* buffer, std::size_t size) override {
    const ssize_t n = retryOnInterrupt([&] { return ::read(file_.get(), buffer, size); });
    if (n < 0) failWithErrno(errno);
    // Zero means the end of the file.
    return static_cast<std::size_t>(n);
  }

  bool rewind(std::size_t skip) override {
    // lseek gave -1 at the start, as it does on a pipe, so there is no position to return to.
    if (from_ < 0) return false;
    // Counts from the starting position: from_ 100 and skip 3 give offset 103.
    if (::lseek(file_.get(), from_ + static_cast<off_t>(skip), SEEK_SET) < 0) failWithErrno(errno);
    return true;
  }

 private:
  UniqueFd file_;
  off_t from_;
};

std::optional<std::string> utf8ToSjis(std::string_view utf8) { return utf8ToCp932(utf8); }

}  // namespace

TableEncoding TableReader::start(UniqueFd file) {
  const bool utf8 = text_.start(std::make_unique<FdBlocks>(std::move(file)), utf8ToSjis, stopIfPending);
  return utf8 ? TableEncoding::utf8 : TableEncoding::shiftJis;
}

void TableReader::close() { text_.close(); }

bool TableReader::atEnd() { return text_.atEnd(); }

SjisText TableReader::readLine() { return text_.readLine(); }

}  // namespace volra::linux_host

#pragma once
// The table file's lines over the bytes of any source, by the rules every
// platform reads a table with: a CR, an LF, or a CR and the LF right after it
// end a line (so "LF CR" ends a line and then an empty one, and an LF after a
// lead byte still ends its line); NUL bytes are dropped, and a 0x1A byte or
// the physical end ends the last line and the file.
//
// The table's encoding is guessed over its bytes before its first line is
// read (dos/table_encoding.h), or named by the user.  A UTF-8 or EUC-JP
// table is converted to Shift-JIS line by line as it is read
// (dos/table_charset.h), a byte-order mark at the start of a UTF-8 table
// being dropped.  Shift-JIS tables are read as they are.  Pure logic: each
// platform hands in its file as ByteBlocks and its converter.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dos/table_charset.h"
#include "dos/table_encoding.h"
#include "text/sjis_text.h"

namespace volra::dos {

// The bytes of an open file, block by block, from where it was handed over.
class ByteBlocks {
 public:
  virtual ~ByteBlocks() = default;
  // Fills buffer with up to size of the next bytes and returns how many; 0
  // at the end.  A read that fails throws RunFailure with its message.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  // Goes back to where the reading began, and then skip bytes on.  False
  // when the source cannot go back (it is then read once, as Shift-JIS);
  // TableText asks with skip 0 before its first read.
  virtual bool rewind(std::size_t skip) = 0;
};

// Called before every block is read: the platform's safe point for a stop
// request, which it ends by throwing.
using SafePoint = std::function<void()>;

class TableText {
 public:
  // Reads source from now on, in blocks of blockSize bytes; whatever was read
  // before is dropped, and returns the encoding the lines are read in: named,
  // or else guessed over the table read through once first (a source that
  // cannot go back is read once, as Shift-JIS, unless named).  Without
  // convert, a UTF-8 table is read as Shift-JIS.
  TableEncoding start(std::unique_ptr<ByteBlocks> source, Utf8ToSjis convert, SafePoint atSafePoint,
                      std::optional<TableEncoding> named = std::nullopt, std::size_t blockSize = 64 * 1024);
  // Lets the source go; the reader is then at its end.  Harmless when
  // nothing is open.
  void close();

  // True when the next byte is 0x1A or there is none, and always once that
  // has been seen or when nothing is open; consumes nothing.
  [[nodiscard]] bool atEnd();
  // The next line without its end; the empty text at the end.  A line longer
  // than a text can be (once converted, for a UTF-8 table) fails with
  // "Illegal function call".
  [[nodiscard]] SjisText readLine();

 private:
  // The next byte without taking it, or -1 at the physical end.
  int peek();
  void safePoint() const;

  std::unique_ptr<ByteBlocks> source_;
  Utf8ToSjis convert_ = nullptr;
  SafePoint safePoint_ = nullptr;
  std::string buffer_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = true;
  TableEncoding encoding_ = TableEncoding::shiftJis;
};

}  // namespace volra::dos

#pragma once
// The table file's lines over the bytes of any source, by the rules every
// platform reads a table with: a CR, an LF, or a CR and the LF right after it
// end a line (so "LF CR" ends a line and then an empty one, and an LF after a
// lead byte still ends its line); NUL bytes are dropped, and a 0x1A byte or
// the physical end ends the last line and the file.
//
// A table that is valid UTF-8 up to its end (or its 0x1A) and holds bytes
// above 0x7F is taken for UTF-8, as editors on other systems save it: each
// line is converted to Shift-JIS as it is read, a character Shift-JIS lacks
// becoming "?", and a byte-order mark at the start is dropped.  Shift-JIS
// tables are read as they are.  Pure logic: each platform hands in its file
// as ByteBlocks and its converter.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// UTF-8 to Shift-JIS, nothing when the text does not convert as a whole.
using Utf8ToSjis = std::function<std::optional<std::string>(std::string_view utf8)>;
// Called before every block is read: the platform's safe point for a stop
// request, which it ends by throwing.
using SafePoint = std::function<void()>;

class TableText {
 public:
  // Reads source from now on, in blocks of blockSize bytes; whatever was read
  // before is dropped.  Reads it through once first, to tell a UTF-8 table
  // from a Shift-JIS one; true for UTF-8.
  bool start(std::unique_ptr<ByteBlocks> source, Utf8ToSjis convert, SafePoint atSafePoint,
             std::size_t blockSize = 64 * 1024);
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
  bool utf8_ = false;
};

}  // namespace volra::dos

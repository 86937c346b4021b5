#pragma once
// The table file's lines by the DOS text rules, over the bytes of any source:
// a CR ends a line and an LF right after it is skipped, any other LF stays in
// the line (and so does a CR that directly follows such an LF), NUL bytes are
// dropped, and a 0x1A byte or the physical end ends the last line and the
// file.  Pure logic: each platform hands in its file as ByteBlocks.

#include <cstddef>
#include <memory>
#include <string>

#include "text/sjis_text.h"

namespace volra::dos {

// The bytes of an open file, block by block.
class ByteBlocks {
 public:
  virtual ~ByteBlocks() = default;
  // Fills buffer with up to size of the next bytes and returns how many; 0
  // at the end.  A read that fails throws RunFailure with its message.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

class TableLines {
 public:
  // Reads source from now on, in blocks of blockSize bytes; whatever was
  // read before is dropped.
  void start(std::unique_ptr<ByteBlocks> source, std::size_t blockSize = 64 * 1024);
  // Lets the source go; the reader is then at its end.  Harmless when
  // nothing is open.
  void close();

  // True when the next byte is 0x1A or there is none, and always once that
  // has been seen or when nothing is open; consumes nothing.
  [[nodiscard]] bool atEnd();
  // The next line without its end; the empty text at the end.  A line longer
  // than a text can be fails with "Illegal function call".
  [[nodiscard]] SjisText readLine();

 private:
  // The next byte without taking it, or -1 at the physical end.
  int peek();

  std::unique_ptr<ByteBlocks> source_;
  std::string buffer_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = true;
};

}  // namespace volra::dos

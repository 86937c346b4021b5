#pragma once
// Reads the table file's lines from an open descriptor, in blocks of 64 KiB,
// by the DOS text rules: a CR ends a line and an LF right after it is
// skipped, any other LF stays in the line (and so does a CR that directly
// follows such an LF), NUL bytes are dropped, and a 0x1A byte or the physical
// end ends the last line and the file.  Linux side of the platform.

#include <cstddef>
#include <string>

#include "platform/linux/linux_fd.h"
#include "text/sjis_text.h"

namespace volra::linux_host {

class TableReader {
 public:
  // Reads file from its current position from now on; whatever was read
  // before is dropped.
  void start(UniqueFd file);
  // Closes the file; the reader is then at its end.  Harmless when nothing is
  // open.
  void close();

  // True when the next byte is 0x1A or there is none, and always once that
  // has been seen or when no file is open; consumes nothing.  Fails with the
  // host error when the file cannot be read.
  [[nodiscard]] bool atEnd();
  // The next line without its end; the empty text at the end.  A line longer
  // than a text can be fails with "Illegal function call", and a file that
  // cannot be read with the host error.
  [[nodiscard]] SjisText readLine();

 private:
  // The next byte without taking it, or -1 at the physical end.
  int peek();

  UniqueFd file_;
  std::string buffer_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = true;
};

}  // namespace volra::linux_host

#pragma once
// Reads the table file's lines from an open descriptor, in blocks of 64 KiB,
// by the portable rules of dos/table_text.h.  Line ends are found byte by byte: a CR, an LF, or a CR and the LF right
// after it end a line (so "LF CR" ends a line and then an empty one, and an LF
// after a lead byte still ends its line).  NUL bytes are dropped, and a 0x1A
// byte or the physical end ends the last line and the file.
//
// A table that is valid UTF-8 up to its end (or its 0x1A) and holds bytes
// above 0x7F is taken for UTF-8, as Linux tools save it: each line is
// converted to Shift-JIS (CP932) as it is read, a character CP932 lacks
// becoming "?", and a byte-order mark at the start is dropped.  Shift-JIS
// tables are read as they are.  Linux side of the platform.

#include "dos/table_text.h"
#include "platform/file_services.h"
#include "platform/linux/linux_fd.h"
#include "text/sjis_text.h"

namespace volra::linux_host {

class TableReader {
 public:
  // Reads file from its current position from now on; whatever was read
  // before is dropped.  Reads the file through once first, to tell a UTF-8
  // table from a Shift-JIS one, and says which it is.  Fails with the host
  // error when the file cannot be read.
  TableEncoding start(UniqueFd file);
  // Closes the file; the reader is then at its end.  Harmless when nothing is
  // open.
  void close();

  // True when the next byte is 0x1A or there is none, and always once that
  // has been seen or when no file is open; consumes nothing.  Fails with the
  // host error when the file cannot be read.
  [[nodiscard]] bool atEnd();
  // The next line without its end; the empty text at the end.  A line longer
  // than a text can be (once converted, for a UTF-8 table) fails with
  // "Illegal function call", and a file that cannot be read with the host
  // error.
  [[nodiscard]] SjisText readLine();

 private:
  dos::TableText text_;
};

}  // namespace volra::linux_host

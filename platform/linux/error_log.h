#pragma once
// Writes the error log's lines to an open descriptor.  Linux side of the
// platform.
//
// Each line goes to the operating system before writeLine returns, in one
// piece: a line the disk cannot take whole is taken back.  When the log ends
// in an end mark (0x1A within its last 128 bytes), the first line written
// replaces the mark and whatever follows it; a log with nothing written stays
// as it was.

#include <sys/types.h>

#include <string>

#include "platform/linux/linux_fd.h"

namespace volra::linux_host {

class ErrorLog {
 public:
  // Writes to file from now on: a regular file opened for appending, whose
  // size is size.  Looks for the end mark first; fails with the host error
  // when the file cannot be read.  A log open before is closed.
  void start(UniqueFd file, off_t size);
  // Closes the file.  Harmless when nothing is open.
  void close();
  // Flushes what was written to the device (fsync), so that the lines survive
  // a medium pulled out after the run.  Returns 0, or the error number of a
  // failed flush; 0 when nothing is open.
  [[nodiscard]] int flushToDevice();

  // Writes bytes and CR LF.  Fails with "Bad file number" when no log is
  // open, and with the host error (taking back what was written of the line)
  // when the write fails.
  void writeLine(const std::string& bytes);

 private:
  UniqueFd file_;
  // Where the first line goes when the log ended in an end mark: the file is
  // cut there first.  -1 for the end of the file.
  off_t cut_ = -1;
};

}  // namespace volra::linux_host

#pragma once
// Writes the error log's lines to an open file.  Windows side of the
// platform.
//
// Each line goes to the operating system before writeLine returns, in one
// piece, at the end of the file: a line the disk cannot take whole is taken
// back.  When the log ends in an end mark (0x1A within its last 128 bytes),
// the first line written replaces the mark and whatever follows it; a log
// with nothing written stays as it was.

#include <cstdint>
#include <string>

#include "platform/windows/windows_handle.h"

namespace volra::windows_host {

class ErrorLog {
 public:
  // Writes to file from now on: a file opened for reading and writing.
  // Looks for the end mark first; fails with the host error when the file
  // cannot be read.  A log open before is closed.
  void start(UniqueHandle file);
  // Closes the file.  Harmless when nothing is open.
  void close();

  // Writes bytes and CR LF.  Fails with "Bad file number" when no log is
  // open, and with the host error (taking back what was written of the line)
  // when the write fails.
  void writeLine(const std::string& bytes);

 private:
  UniqueHandle file_;
  // Where the first line goes when the log ended in an end mark: the file is
  // cut there first.  -1 for the end of the file.
  std::int64_t cut_ = -1;
};

}  // namespace volra::windows_host

#pragma once
// Writes the error log's lines to an open file.
//
// Each line goes to the operating system before writeLine returns, in one
// piece: a line the disk cannot take whole is taken back.  When the log ends
// in an end mark (0x1A within its last 128 bytes), the first line written
// replaces the mark and whatever follows it; a log with nothing written stays
// as it was.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "files/host_files.h"

namespace volra::files {

class ErrorLog {
 public:
  // Writes to file from now on: a regular file opened for appending, whose
  // size is size.  Looks for the end mark first; fails with the host's
  // message when the file cannot be read.  A log open before is closed.
  void start(std::unique_ptr<HostFile> file, std::uint64_t size);
  // Closes the file.  Harmless when nothing is open.
  void close();
  // Brings what was written to the device, so that the lines survive a
  // medium pulled out after the run.  Nothing, or the failure's message;
  // nothing when no log is open.
  [[nodiscard]] std::optional<std::string> flushToDevice();

  // Writes bytes and CR LF.  Fails with "Bad file number" when no log is
  // open, and with the host's message (taking back what was written of the
  // line) when the write fails.
  void writeLine(const std::string& bytes);

 private:
  std::unique_ptr<HostFile> file_;
  // Where the first line goes when the log ended in an end mark: the file is
  // cut there first.
  std::optional<std::uint64_t> cut_;
};

}  // namespace volra::files

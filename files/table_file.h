#pragma once
// The table file's lines over an open host file, by the table's line rules
// (dos/table_text.h): read in blocks of 64 KiB, each block a safe point for
// the host's stop requests, a UTF-8 table converted through the host's
// converter line by line.

#include <memory>
#include <optional>

#include "dos/table_text.h"
#include "files/host_files.h"
#include "services/file_services.h"
#include "text/sjis_text.h"

namespace volra::files {

class TableFile {
 public:
  explicit TableFile(HostFiles& host) : host_(host) {}

  // Reads file from its start from now on; whatever was read before is
  // dropped.  Reads it in the encoding named, or else reads the file through
  // once first to guess it (dos/table_encoding.h), and says which it is.
  // Fails with the host's message when the file cannot be read.
  TableEncoding start(std::unique_ptr<HostFile> file, std::optional<TableEncoding> named = std::nullopt);
  // Lets the file go; the reader is then at its end.  Harmless when nothing
  // is open.
  void close() { text_.close(); }

  // True when the next byte is 0x1A or there is none, and always once that
  // has been seen or when no file is open; consumes nothing.
  [[nodiscard]] bool atEnd() { return text_.atEnd(); }
  // The next line without its end; the empty text at the end.  A line longer
  // than a text can be (once converted, for a UTF-8 table) fails with
  // "Illegal function call", and a file that cannot be read with the host's
  // message.
  [[nodiscard]] SjisText readLine() { return text_.readLine(); }

 private:
  HostFiles& host_;
  dos::TableText text_;
};

}  // namespace volra::files

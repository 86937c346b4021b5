#pragma once
// Which files the program holds open, the error log and the table file, by
// identity: neither may be opened as the other or renamed, under any name, a
// hard link of it included.

#include <cstdint>
#include <optional>

#include "files/host_files.h"

namespace volra::files {

enum class OpenRole { log, table };

class OpenFiles {
 public:
  void opened(OpenRole role, FileIdentity identity) { slot(role) = identity; }
  void closed(OpenRole role) { slot(role).reset(); }

  // True when identity is that of the open log or the open table file.
  [[nodiscard]] bool isOpen(const FileIdentity& identity) const { return log_ == identity || table_ == identity; }

  // Whether the file a directory lists with the number listed may be one of
  // the open files; when not, renaming it needs no status of its own.  Exact
  // as long as the listings' numbers are the files' own, which noteListed
  // checks at each opening; a listing without numbers (0) tells nothing.
  [[nodiscard]] bool mayBeOpen(std::uint64_t listed) const {
    return listed == 0 || !listedNumbersHold_ || (log_ && log_->file == listed) || (table_ && table_->file == listed);
  }
  // True while every listing checked gave the files' own numbers.
  [[nodiscard]] bool listedNumbersHold() const { return listedNumbersHold_; }
  // Compares the number a listing gave a file just opened with its own.
  // Some file systems (overlays) list other numbers, and some listings none;
  // from then on every file may be open.
  void noteListed(std::uint64_t listed, std::uint64_t own) {
    if (listed != own) listedNumbersHold_ = false;
  }

 private:
  std::optional<FileIdentity>& slot(OpenRole role) { return role == OpenRole::log ? log_ : table_; }

  std::optional<FileIdentity> log_;
  std::optional<FileIdentity> table_;
  bool listedNumbersHold_ = true;
};

}  // namespace volra::files

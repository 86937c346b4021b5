#pragma once
// Which files the program holds open, the error log and the table file, by
// identity: neither may be opened as the other or renamed, under any name, a
// hard link of it included.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "files/host_files.h"

namespace volra::files {

enum class OpenRole { log, table };

class OpenFiles {
 public:
  void opened(OpenRole role, FileIdentity identity) {
    slot(role) = identity;
    name(role).reset();
  }
  void closed(OpenRole role) {
    slot(role).reset();
    name(role).reset();
  }

  // True when identity is that of the open log or the open table file.
  [[nodiscard]] bool isOpen(const FileIdentity& identity) const { return log_ == identity || table_ == identity; }

  // Whether the file a directory lists with the number listed may be one of
  // the open files; when not, renaming it needs no status of its own.  Exact
  // as long as the listings' numbers are the files' own, which noteListed
  // checks at each opening; a listing without numbers (0) tells nothing.
  [[nodiscard]] bool mayBeOpen(std::uint64_t listed) const {
    return listed == 0 || !listedNumbersHold_ || (log_ && log_->file == listed) || (table_ && table_->file == listed);
  }
  // The open file of the role is the entry hostName of the directory of
  // that identity (it was opened through the directory's index).
  void namedIn(OpenRole role, FileIdentity directory, std::string hostName) {
    name(role) = Entry{directory, std::move(hostName)};
  }
  // Whether the entry hostName of the directory may be one of the open
  // files, on a file system where every file has one name: only when it is
  // an open file's own entry, or an open file's entry is not known.
  [[nodiscard]] bool mayBeOpenAt(const FileIdentity& directory, std::string_view hostName) const {
    for (const OpenRole role : {OpenRole::log, OpenRole::table}) {
      const std::optional<Entry>& entry = role == OpenRole::log ? logName_ : tableName_;
      const std::optional<FileIdentity>& open = role == OpenRole::log ? log_ : table_;
      if (open && (!entry || (entry->directory == directory && entry->hostName == hostName))) return true;
    }
    return false;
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
  struct Entry {
    FileIdentity directory;
    std::string hostName;
  };
  std::optional<FileIdentity>& slot(OpenRole role) { return role == OpenRole::log ? log_ : table_; }
  std::optional<Entry>& name(OpenRole role) { return role == OpenRole::log ? logName_ : tableName_; }

  std::optional<FileIdentity> log_;
  std::optional<FileIdentity> table_;
  std::optional<Entry> logName_;
  std::optional<Entry> tableName_;
  bool listedNumbersHold_ = true;
};

}  // namespace volra::files

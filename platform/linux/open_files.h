#pragma once
// Which files the program holds open, the error log and the table file, by
// identity: neither may be opened as the other or renamed, under any name, a
// hard link of it included.  Linux side of the platform.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>

namespace volra::linux_host {

// A file's identity, which survives renames and is shared by hard links.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

[[nodiscard]] inline FileIdentity identityOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

enum class OpenRole { log, table };

class OpenFiles {
 public:
  void opened(OpenRole role, FileIdentity identity) { slot(role) = identity; }
  void closed(OpenRole role) { slot(role).reset(); }

  // True when identity is that of the open log or the open table file.
  [[nodiscard]] bool isOpen(const FileIdentity& identity) const { return log_ == identity || table_ == identity; }

  // Whether the file a directory lists with the inode number listed may be
  // one of the open files; when not, renaming it needs no status of its own.
  // Exact as long as the listings' inode numbers are the files' own, which
  // noteListed checks at each opening.
  [[nodiscard]] bool mayBeOpen(ino_t listed) const {
    return !listedInodesHold_ || (log_ && log_->ino == listed) || (table_ && table_->ino == listed);
  }
  // True while every listing checked gave the files' own inode numbers.
  [[nodiscard]] bool listedInodesHold() const { return listedInodesHold_; }
  // Compares the inode number a listing gave a file just opened with its
  // own.  Some file systems (overlays) list other numbers; from then on every
  // file may be open.
  void noteListed(ino_t listed, ino_t own) {
    if (listed != own) listedInodesHold_ = false;
  }

 private:
  std::optional<FileIdentity>& slot(OpenRole role) { return role == OpenRole::log ? log_ : table_; }

  std::optional<FileIdentity> log_;
  std::optional<FileIdentity> table_;
  bool listedInodesHold_ = true;
};

}  // namespace volra::linux_host

#pragma once
// Which files the program holds open, the error log and the table file, by
// identity: neither may be opened as the other or renamed, under any name, a
// hard link of it included.  Windows side of the platform.

#include <windows.h>

#include <cstdint>
#include <optional>

namespace volra::windows_host {

// A file's identity: its volume and its number there, which survive renames
// and are shared by hard links.
struct FileIdentity {
  DWORD volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the open file h; fails (RunFailure) when it cannot be read.
[[nodiscard]] FileIdentity identityOf(HANDLE h);

enum class OpenRole { log, table };

class OpenFiles {
 public:
  void opened(OpenRole role, FileIdentity identity) { slot(role) = identity; }
  void closed(OpenRole role) { slot(role).reset(); }
  [[nodiscard]] bool anyOpen() const { return log_.has_value() || table_.has_value(); }
  // True when identity is that of the open log or the open table file.
  [[nodiscard]] bool isOpen(const FileIdentity& identity) const { return log_ == identity || table_ == identity; }

 private:
  std::optional<FileIdentity>& slot(OpenRole role) { return role == OpenRole::log ? log_ : table_; }

  std::optional<FileIdentity> log_;
  std::optional<FileIdentity> table_;
};

}  // namespace volra::windows_host

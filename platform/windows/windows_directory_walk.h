#pragma once
// The way from the current directory down to the directory a DOS name lies
// in, and the indexes of the directories seen on the way.  Windows side of
// the platform.
//
// The walk goes one component at a time, never through a reparse point that
// names another place (a symbolic link or a junction): such a point on the
// way fails with "Path not found", like a name that starts at the root, names
// a drive or climbs above the current directory, which the name rules have
// already refused.  Each directory on the way is held open, and so cannot be
// renamed, removed or replaced by a link, until the walk's Directory goes: a
// path checked here stays the path that was checked.

#include <optional>
#include <string>
#include <vector>

#include "platform/windows/windows_directory_index.h"
#include "platform/windows/windows_handle.h"

namespace volra::windows_host {

// A directory reached by a walk: its full path (with the "\\?\" prefix, so
// that the system takes every name as it stands) and its open handle.
struct Directory {
  std::wstring path;
  HANDLE handle = INVALID_HANDLE_VALUE;
  // The directories below the current one opened on the way down, this one
  // last.
  std::vector<UniqueHandle> held;
};

class DirectoryWalk {
 public:
  // root: the host directory that stands for the current directory (UTF-16,
  // relative or absolute).  It is opened at the first walk; when it is
  // missing, that walk fails with "Path not found".
  explicit DirectoryWalk(std::wstring root) : root_(std::move(root)) {}

  // The directory named by the DOS components names (upper case, no "." or
  // ".." left), or nothing when one of them is missing, is a file or holds a
  // wildcard.  Fails with "Path not found" at a link, and with the host
  // error when a directory cannot be opened.
  [[nodiscard]] std::optional<Directory> find(const std::vector<std::string>& names);
  // The same directory, which must exist: a missing one fails with
  // "Path not found" too.
  [[nodiscard]] Directory require(const std::vector<std::string>& names);

  [[nodiscard]] DirectoryIndex& index(const Directory& directory) {
    return indexes_.current(directory.path, directory.handle);
  }
  void restamp(const Directory& directory) { indexes_.restamp(directory.handle); }

 private:
  enum class WhenMissing { giveNothing, fail };
  std::optional<Directory> walk(const std::vector<std::string>& names, WhenMissing whenMissing);
  void openRoot();

  std::wstring root_;
  std::wstring rootPath_;
  UniqueHandle rootHandle_;
  DirectoryIndexes indexes_;
};

}  // namespace volra::windows_host

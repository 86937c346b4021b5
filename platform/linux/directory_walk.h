#pragma once
// The way from the current directory down to the directory a DOS name lies
// in, and the indexes of the directories seen on the way.  Linux side of the
// platform.
//
// The walk goes one component at a time and never through a symbolic link,
// so nothing outside the current directory is reached: a name that starts at
// the root or climbs above the current directory has already been refused by
// the name rules, and a link on the way fails with "Path not found".

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/linux_directory_index.h"
#include "platform/linux/linux_fd.h"

namespace volra::linux_host {

// A directory reached by a walk: the current directory's descriptor, or one
// opened on the way down and owned here.
struct Directory {
  UniqueFd owned;
  int fd = -1;
};

class DirectoryWalk {
 public:
  // root: the host directory that stands for the current directory.  It is
  // opened at the first walk; when it is missing, that walk fails with
  // "Path not found".
  explicit DirectoryWalk(std::string root) : root_(std::move(root)) {}

  // The directory named by the DOS components names (upper case, no "." or
  // ".." left), or nothing when one of them is missing, is a file or holds a
  // wildcard.  Fails with "Path not found" at a symbolic link, and with the
  // host error when a directory cannot be opened.
  [[nodiscard]] std::optional<Directory> find(const std::vector<std::string>& names);
  // The same directory, which must exist: a missing one fails with
  // "Path not found" too.
  [[nodiscard]] Directory require(const std::vector<std::string>& names);

  // The index of a directory of this walk, read again first when the
  // directory has changed (DirectoryIndexes::current).
  // The current directory, open for the whole run, is checked once a clock
  // tick; a directory opened on the way, at each query.
  [[nodiscard]] DirectoryIndex& index(const Directory& directory) {
    return indexes_.current(directory.fd, directory.fd == rootFd_.get() ? CheckEvery::tick : CheckEvery::query);
  }
  // The index of the current directory, as index() gives it.
  [[nodiscard]] DirectoryIndex& currentIndex() { return indexes_.current(rootFd(), CheckEvery::tick); }
  // The clock reading to take just before the program changes a directory.
  [[nodiscard]] static timespec beforeChange() { return DirectoryIndexes::beforeOwnChange(); }
  // After the program changed the directory (since the reading `before`)
  // and updated its index to match (DirectoryIndexes::ownChange).  The
  // directory is kept open until flushChanged.
  void changed(const Directory& directory, timespec before);
  // Flushes every directory changed since the last flush to the device (fsync)
  // and closes the ones kept for it.  Returns 0, or the first error number of
  // a flush that failed; every directory is closed all the same.
  [[nodiscard]] int flushChanged();

 private:
  enum class WhenMissing { giveNothing, fail };
  std::optional<Directory> walk(const std::vector<std::string>& names, WhenMissing whenMissing);
  int rootFd();

  std::string root_;
  UniqueFd rootFd_;
  DirectoryIndexes indexes_;
  // The directories changed, by identity, each with a descriptor of its own.
  std::map<std::pair<dev_t, ino_t>, UniqueFd> changed_;
};

}  // namespace volra::linux_host

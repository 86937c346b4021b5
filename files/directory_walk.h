#pragma once
// The way from the current directory down to the directory a DOS name lies
// in, and the indexes of the directories seen on the way.
//
// The walk goes one component at a time and never through a link, so
// nothing outside the current directory is reached: a name that starts at
// the root or climbs above the current directory has already been refused by
// the name rules, and a link on the way fails with "Path not found".  Of the
// host entries one DOS name stands for, a directory is taken before a link;
// a link alone is refused.  The directories on the way stay open as long as
// the walk's Directory does.
//
// Each index is kept and read again only when the directory's change stamp
// says it changed (change_check.h).  The current directory, open for the
// whole run, is checked at the first query in each tick of the coarse clock:
// a record that waited for a key sees what changed while it waited, and a
// run going through records faster than the clock ticks checks once a tick,
// not once a record.  A directory opened on the way is checked at each query.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/change_check.h"
#include "files/directory_index.h"
#include "files/host_files.h"

namespace volra::files {

// A directory reached by a walk, with the directories above it held open.
struct Directory {
  std::shared_ptr<HostDirectory> self;
  std::vector<std::shared_ptr<HostDirectory>> above;
  [[nodiscard]] HostDirectory& host() const { return *self; }
};

class DirectoryWalk {
 public:
  // host: where the current directory is opened, at the first walk; when it
  // is missing, that walk fails with "Path not found".
  explicit DirectoryWalk(HostFiles& host) : host_(host) {}

  // The directory named by the DOS components names (upper case, no "." or
  // ".." left), or nothing when one of them is missing, is a file or holds a
  // wildcard.  Fails with "Path not found" at a link, and with the host's
  // message when a directory cannot be opened.
  [[nodiscard]] std::optional<Directory> find(const std::vector<std::string>& names);
  // The same directory, which must exist: a missing one fails with "Path not
  // found" too.
  [[nodiscard]] Directory require(const std::vector<std::string>& names);

  // The index of a directory of this walk, read again first when the
  // directory has changed.  The reference stays valid until the next query
  // for the same directory.
  [[nodiscard]] DirectoryIndex& index(const Directory& directory) { return indexOf(directory.host()); }
  // The index of the current directory.
  [[nodiscard]] DirectoryIndex& currentIndex() { return indexOf(root()); }
  // The clock reading to take just before the program changes a directory.
  [[nodiscard]] HostTime beforeChange() { return host_.coarseNow(); }
  // After the program changed the directory (since the reading `before`)
  // and updated its index to match.  The directory is kept open until
  // flushChanged.
  void changed(const Directory& directory, HostTime before);
  // Brings every directory changed since the last flush to the device and
  // lets the ones kept for it go.  Nothing, or the message of the first
  // flush that failed; every directory is let go all the same.
  [[nodiscard]] std::optional<std::string> flushChanged();

 private:
  struct Cached {
    ChangeCheck check;
    DirectoryIndex index;
  };
  enum class WhenMissing { giveNothing, fail };

  std::optional<Directory> walk(const std::vector<std::string>& names, WhenMissing whenMissing);
  HostDirectory& root();
  DirectoryIndex& indexOf(HostDirectory& directory);

  HostFiles& host_;
  std::shared_ptr<HostDirectory> root_;
  // By identity.  std::map: a node stays where it is, so tick_ may point
  // into it.
  std::map<FileIdentity, Cached> cache_;
  // The current directory's check in the clock tick `at`.
  struct Tick {
    Cached* cached = nullptr;
    FileIdentity identity;
    bool valid = false;
    HostTime at = 0;
  };
  Tick tick_;
  // The directories changed, by identity.
  std::map<FileIdentity, std::shared_ptr<HostDirectory>> changed_;
};

}  // namespace volra::files

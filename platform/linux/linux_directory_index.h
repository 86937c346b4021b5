#pragma once
// The DOS view of host directories: for each directory the program has looked
// into, its entries keyed by their upper-case 8.3 Shift-JIS names.  Linux
// side of the platform.
//
// A run asks for the same directory over and over (the free-name search makes
// up to 129 queries per record), so each directory is read once and read
// again only when its status (device, inode, size, modification and change
// times to the nanosecond) differs from the one it was read under.  The
// status is taken once per record for the current directory, which stays
// open for the whole run (startRecord; again when a clock tick has passed
// since, so that a record waiting for a key still sees what changed while it
// waited), and at every query for a directory opened on the way to a name.
// The program's own renames update the index in place.
//
// What an index can miss: a change another process makes in the very instant
// that volra itself changes the same directory, or, on kernels without
// fine-grained directory times, within the same clock tick.  Such a change is
// seen once the directory changes again.  Renames stay safe regardless: they
// never replace an entry (platform/linux/linux_files.cpp).

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace volra::linux_host {

enum class EntryKind { regular, directory, symlink, other };

struct HostEntry {
  std::string hostName;  // the entry's name on the host, as its bytes
  EntryKind kind;
  ino_t inode = 0;  // as the directory listing gives it
};

// The Shift-JIS form of a host name: converted from UTF-8, or its raw bytes
// when it is not UTF-8 that CP932 can hold.
[[nodiscard]] std::string hostToSjis(std::string_view hostName);
// The host form of a Shift-JIS name: converted to UTF-8, or its raw bytes
// when it does not convert.
[[nodiscard]] std::string sjisToHost(std::string_view sjis);

// The DOS name a host entry is seen under: the upper-case Shift-JIS form of
// its name, or nothing when that is not a stored 8.3 name (the entry is then
// invisible).
[[nodiscard]] std::optional<std::string> dosNameOf(std::string_view hostName);

class DirectoryIndex {
 public:
  // True when some host entry, of any kind, has the DOS name dosName.
  [[nodiscard]] bool holds(const std::string& dosName) const { return byName_.find(dosName) != byName_.end(); }
  // Calls visit(entry) for each host entry whose DOS name is exactly dosName
  // (several when host names differ only in case).  Constant time.
  template <typename Visit>
  void forEach(const std::string& dosName, Visit visit) const {
    const auto [first, last] = byName_.equal_range(dosName);
    for (auto it = first; it != last; ++it) visit(it->second);
  }
  // The host name of the regular file named dosName, or the empty string.
  // Of several (host names differing only in case) the smallest host name.
  [[nodiscard]] std::string regularFile(const std::string& dosName) const;
  // The entry of that file, or nullptr.  Valid until the index changes.
  [[nodiscard]] const HostEntry* regularEntry(const std::string& dosName) const;
  // The smallest DOS name of a regular file matching pattern ("*" and "?"),
  // or of any regular file when pattern is empty; the empty string for none.
  // Scans the whole directory.
  [[nodiscard]] std::string firstRegularMatching(std::string_view pattern) const;

  void add(const std::string& dosName, HostEntry entry);
  void remove(const std::string& dosName, const std::string& hostName);
  void clear() { byName_.clear(); }

 private:
  // One node per host entry: nearly every DOS name has a single one, and a
  // lookup then touches one node and no further allocation.
  std::unordered_multimap<std::string, HostEntry> byName_;
};

// How often a directory's status is taken to notice changes made by others.
enum class CheckEvery { query, record };

class DirectoryIndexes {
 public:
  // The index of the open directory dirFd, read again first when the
  // directory has changed since.  Fails (RunFailure) when it cannot be read.
  // The reference stays valid until the next call for the same directory.
  // With CheckEvery::record, dirFd must stay the same directory for the whole
  // run; its status is then taken at the first query after startRecord, and
  // again once the clock has moved on by a tick.
  DirectoryIndex& current(int dirFd, CheckEvery every = CheckEvery::query);
  // A new record begins: a directory checked once per record is checked
  // again at its next query.
  void startRecord() { checked_.cached = nullptr; }
  // After the program itself changed dirFd's directory and updated its index
  // to match: takes the directory's new status without reading it again, and
  // returns the directory's identity (device, inode).
  std::pair<dev_t, ino_t> restamp(int dirFd);

 private:
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    friend bool operator==(const Stamp& a, const Stamp& b) {
      return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
             a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec &&
             a.changed.tv_nsec == b.changed.tv_nsec;
    }
  };
  struct Cached {
    Stamp stamp;
    // Read within the clock tick of the directory's last change, so a later
    // change could carry the same times: read again at the next query.
    bool unsettled = false;
    DirectoryIndex index;
  };

  // The directory checked once per record, since its last check.
  struct Checked {
    int fd = -1;
    Cached* cached = nullptr;  // nullptr: to be checked at its next query
    time_t tickSec = 0;        // the coarse clock at the check
    long tickNsec = 0;
  };

  static Stamp stampOf(int dirFd);
  static void readDirectory(int dirFd, DirectoryIndex& index);

  // std::map: a node stays where it is, so Checked may point into it.
  std::map<std::pair<dev_t, ino_t>, Cached> cache_;
  Checked checked_;
};

}  // namespace volra::linux_host

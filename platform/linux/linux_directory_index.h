#pragma once
// The DOS view of host directories: for each directory the program has looked
// into, its entries keyed by their upper-case 8.3 Shift-JIS names.  Linux
// side of the platform.
//
// A run asks for the same directory over and over (the free-name search makes
// up to 129 queries per record), so each directory is read once and read
// again only when its status (device, inode, size, modification and change
// times to the nanosecond) differs from the one it was read under.  The
// status is taken at the first query in each tick of the coarse clock (4 ms
// or less) for the current directory, which stays open for the whole run (so
// a record that waited for a key sees what changed while it waited, and a
// run going through records faster than the clock ticks checks once a tick,
// not once a record), and at every query for a directory opened on the way
// to a name.  The program's own renames update the index in place; in the
// current directory, the next status shows them by their times, so that they
// cost no status call of their own.
//
// What an index can miss: a change another process makes to a directory
// right after one of volra's own changes there, before the coarse clock
// (which file systems stamp most changes with, and which can lag the fine
// one by a tick or more) has passed the end of volra's change: it then
// carries times volra takes for its own.  Such a change is seen once
// the directory changes in a way volra's own do not explain.  Renames stay
// safe regardless: they never replace an entry
// (platform/linux/no_replace_rename.h).

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dos/name_table.h"

namespace volra::linux_host {

enum class EntryKind { regular, directory, symlink, other };

struct HostEntry {
  std::string hostName;  // the entry's name on the host, as its bytes
  EntryKind kind;
  ino_t inode = 0;  // as the directory listing gives it
};

// True when every byte is ASCII other than NUL, which UTF-8 and CP932 write
// alike: such a name is its own host form and its own Shift-JIS form.
[[nodiscard]] bool isPlainAscii(std::string_view text);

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
  [[nodiscard]] bool holds(std::string_view dosName) const { return byName_.holds(dosName); }
  // Calls visit(entry) for each host entry whose DOS name is exactly dosName
  // (several when host names differ only in case).  Constant time.
  template <typename Visit>
  void forEach(std::string_view dosName, Visit visit) const {
    byName_.forEach(dosName, visit);
  }
  // The host name of the regular file named dosName, or the empty string.
  // Of several (host names differing only in case) the smallest host name.
  [[nodiscard]] std::string regularFile(std::string_view dosName) const;
  // The entry of that file, or nullptr.  Valid until the index changes.
  [[nodiscard]] const HostEntry* regularEntry(std::string_view dosName) const;
  // The smallest DOS name of a regular file matching pattern ("*" and "?"),
  // or of any regular file when pattern is empty; the empty string for none.
  // Scans the whole directory.
  [[nodiscard]] std::string firstRegularMatching(std::string_view pattern) const;

  // True when another entry of the directory may list the same inode number:
  // it was listed more than once when the directory was last read, or came
  // in by addOwn with linkedHere since.  False means surely not, as far as the
  // listing's inode numbers are the files' own.
  [[nodiscard]] bool mayShareInode(ino_t inode) const {
    return !sharedInodes_.empty() && sharedInodes_.count(inode) != 0;
  }

  // An entry found by reading the directory.
  void add(std::string_view dosName, HostEntry entry) { byName_.add(dosName, std::move(entry)); }
  // The reading is complete: notes the inode numbers listed more than once.
  void finishReading();
  // An entry the program itself made or moved here.  linkedHere: the file may
  // have another entry in this directory already (it came from another
  // directory), so its inode number counts as shared.
  void addOwn(std::string_view dosName, HostEntry entry, bool linkedHere);
  // The program itself renamed the regular file hostName within this
  // directory: its entry now has the names newDosName and newHostName.
  void renameOwn(std::string_view dosName, const std::string& hostName, std::string_view newDosName,
                 const std::string& newHostName);
  void remove(std::string_view dosName, const std::string& hostName);
  void reserve(std::size_t entries) { byName_.reserve(entries); }
  void clear() {
    byName_.clear();
    sharedInodes_.clear();
  }

 private:
  dos::NameTable<HostEntry> byName_;
  // Nearly always empty: a file has one name.
  std::unordered_set<ino_t> sharedInodes_;
};

// How often a directory's status is taken to notice changes made by others.
enum class CheckEvery { query, tick };

class DirectoryIndexes {
 public:
  // The index of the open directory dirFd, read again first when the
  // directory has changed since.  Fails (RunFailure) when it cannot be read.
  // The reference stays valid until the next call for the same directory.
  // With CheckEvery::tick, dirFd must stay the same directory for the whole
  // run; its status is then taken at its first query, and again at the first
  // query once the coarse clock has moved on by a tick.
  DirectoryIndex& current(int dirFd, CheckEvery every = CheckEvery::query);

  // The clock reading to take just before the program changes a directory
  // itself, for ownChange.
  [[nodiscard]] static timespec beforeOwnChange();
  // After the program itself changed dirFd's directory (since the reading
  // `before`) and updated its index to match; returns the directory's
  // identity (device, inode).  The directory checked once a tick is not
  // read again for it: at its next check, a status whose modification and
  // change times lie between `before` and the end of the change is taken for
  // the program's own.  Any other directory, and one whose file system
  // stores times coarser than that, has its new status taken right away.
  std::pair<dev_t, ino_t> ownChange(int dirFd, timespec before);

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
    // The program's own changes since the status was last taken, made
    // between the clock readings ownSince and ownUntil.
    bool ownChanged = false;
    timespec ownSince{};
    timespec ownUntil{};
    // False once a status showed times before an own change it followed:
    // the file system stores coarser times, so own changes are restamped.
    bool ownTimesShow = true;
    DirectoryIndex index;
  };

  // The directory checked once a tick.
  struct Checked {
    int fd = -1;
    Cached* cached = nullptr;
    bool valid = false;  // checked in the clock tick below
    time_t tickSec = 0;  // the coarse clock at the check
    long tickNsec = 0;
  };

  static Stamp stampOf(int dirFd);
  static void readDirectory(int dirFd, off_t directorySize, DirectoryIndex& index);
  // True when the change from cached's status to stamp is the program's own.
  static bool isOwnChange(const Cached& cached, const Stamp& stamp);
  // Takes dirFd's new status without reading the directory again.
  std::pair<dev_t, ino_t> restamp(int dirFd);

  // std::map: a node stays where it is, so Checked may point into it.
  std::map<std::pair<dev_t, ino_t>, Cached> cache_;
  Checked checked_;
};

}  // namespace volra::linux_host

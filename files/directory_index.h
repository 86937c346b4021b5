#pragma once
// The DOS view of one host directory: its entries keyed by their upper-case
// 8.3 Shift-JIS names, read from the host's listing.
//
// A run asks for the same directory over and over (the free-name search makes
// up to 129 queries a record), so a directory is read once into its index and
// the index is kept; the directory walk (directory_walk.h) decides when it is
// read again, and the program's own renames update it in place.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "files/host_files.h"
#include "files/name_table.h"

namespace volra::files {

struct HostEntry {
  std::string hostName;  // the entry's name on the host, as its bytes
  EntryKind kind = EntryKind::other;
  std::uint64_t listedFile = 0;               // as the listing gives it; 0 for none
  std::uint64_t listedSize = kSizeNotListed;  // as the listing gave it, or kSizeNotListed
};

// False when the listed sizes of two entries show that neither is the
// placeholder of a rename of the other (no_replace_rename.h): neither was
// listed empty or of the size of such a placeholder.  A placeholder is only
// ever made under a new name, so that a file listed otherwise never becomes
// one.  An entry without a listed size, or listed empty (a placeholder
// being written as the directory was read), may be one.
[[nodiscard]] bool eitherMayBePlaceholder(const HostEntry& a, const HostEntry& b);

// The DOS name a host entry is seen under: the upper-case Shift-JIS form of
// its name, or nothing when that is no stored 8.3 name, when the name has no
// Shift-JIS form, or when the host reserves it (the entry is then
// invisible).  Plain ASCII names are answered without a conversion.
[[nodiscard]] std::optional<std::string> dosNameOf(HostFiles& host, std::string_view hostName);

class DirectoryIndex {
 public:
  // Reads the directory's listing into the index, in place of what it held.
  // sizeHint: the directory's size on the host, from which the room for its
  // entries is guessed (0 for no guess).  The index is empty when the
  // listing fails, which then fails with its message.
  void read(HostFiles& host, HostDirectory& directory, std::int64_t sizeHint);

  // True when some host entry, of any kind, has the DOS name dosName.
  [[nodiscard]] bool holds(std::string_view dosName) const { return byName_.holds(dosName); }
  // Calls visit(entry) for each host entry whose DOS name is exactly dosName
  // (several when host names differ only in case).  Constant time.
  template <typename Visit>
  void forEach(std::string_view dosName, Visit visit) const {
    byName_.forEach(dosName, visit);
  }
  // The entry of the regular file named dosName, or nullptr; of several
  // (host names differing only in case) the smallest host name.  Valid until
  // the index changes.
  [[nodiscard]] const HostEntry* regularEntry(std::string_view dosName) const;
  // The smallest DOS name of a regular file matching pattern ("*" and "?"),
  // or of any regular file when pattern is empty; the empty string for none.
  // Scans the whole directory.
  [[nodiscard]] std::string firstRegularMatching(std::string_view pattern) const;

  // True when another entry of the directory may list the same file number:
  // it was listed more than once when the directory was last read, or came
  // in by addOwn with linkedHere since.  False means surely not, as far as
  // the listing's numbers are the files' own.  Never asked of number 0.
  [[nodiscard]] bool mayShareFile(std::uint64_t listedFile) const {
    return !sharedFiles_.empty() && sharedFiles_.count(listedFile) != 0;
  }

  // False when no name of the directory (listed or told, with a DOS name or
  // without) can be folded onto an ASCII name by a file system that folds
  // case by Unicode's rules: then such a file system holds an ASCII name
  // only where the index does.
  [[nodiscard]] bool mayFoldOntoAscii() const { return foldsOntoAscii_; }

  // An entry the program itself made or moved here.  linkedHere: the file may
  // have another entry in this directory already (it came from another
  // directory), so its number counts as shared.
  void addOwn(std::string_view dosName, HostEntry entry, bool linkedHere);
  // The program itself renamed the regular file hostName within this
  // directory: its entry now has the names newDosName and newHostName.
  void renameOwn(std::string_view dosName, const std::string& hostName, std::string_view newDosName,
                 const std::string& newHostName);
  // Another program added the name hostName: its entry, as the host's
  // status gives it now (nothing when it is gone again), replaces any of the
  // same name.  Its file number counts as shared.
  void noticeAdded(HostFiles& host, HostDirectory& directory, const std::string& hostName);
  // Another program removed the name hostName.
  void noticeRemoved(HostFiles& host, const std::string& hostName);
  // The program itself removed the entry hostName; its number is shared no
  // more when one entry at most lists it now.
  void remove(std::string_view dosName, const std::string& hostName);

 private:
  // Notes the file numbers listed more than once.
  void finishReading();

  NameTable<HostEntry> byName_;
  // Nearly always empty: a file has one name.
  std::unordered_set<std::uint64_t> sharedFiles_;
  bool foldsOntoAscii_ = false;
};

}  // namespace volra::files

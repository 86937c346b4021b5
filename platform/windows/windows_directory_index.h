#pragma once
// The DOS view of host directories: for each directory the program has looked
// into, its entries keyed by their upper-case 8.3 Shift-JIS names.  Windows
// side of the platform.
//
// Each directory is read once (FindFirstFileExW over its own names, never
// the short aliases) and read again only when its identity or its last-write
// and change times differ from the ones it was read under: two status calls
// per query.  The program's own renames update the index in place.
//
// What an index can miss: a change another process makes within the clock
// tick of volra's own last change of the same directory, and every change on
// a file system that keeps no directory times (FAT and exFAT leave a
// directory's times alone when its entries change).  Such a change is seen
// once the directory's times move again.  Renames stay safe regardless: they
// never replace an entry (windows_files.cpp).

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "dos/name_table.h"
#include "files/host_files.h"
#include "platform/windows/windows_host_file.h"

namespace volra::windows_host {

// The kinds of files/host_files.h, told by kindOf (windows_host_file.h).
using EntryKind = files::EntryKind;

struct HostEntry {
  std::wstring hostName;  // the entry's own name on the host
  EntryKind kind;
};

class DirectoryIndex {
 public:
  // True when some host entry, of any kind, has the DOS name dosName.
  [[nodiscard]] bool holds(std::string_view dosName) const { return byName_.holds(dosName); }
  // Calls visit(entry) for each host entry whose DOS name is dosName.  A
  // Windows directory holds one at most; a case-sensitive one may hold more.
  template <typename Visit>
  void forEach(std::string_view dosName, Visit visit) const {
    byName_.forEach(dosName, visit);
  }
  // The entry of the regular file named dosName, or nullptr; of several, the
  // smallest host name.  Valid until the index changes.
  [[nodiscard]] const HostEntry* regularEntry(std::string_view dosName) const;
  // The smallest DOS name of a regular file matching pattern ("*" and "?"),
  // or of any regular file when pattern is empty; the empty string for none.
  [[nodiscard]] std::string firstRegularMatching(std::string_view pattern) const;

  void add(std::string_view dosName, HostEntry entry) { byName_.add(dosName, std::move(entry)); }
  void remove(std::string_view dosName, const std::wstring& hostName);
  void clear() { byName_.clear(); }

 private:
  dos::NameTable<HostEntry> byName_;
};

class DirectoryIndexes {
 public:
  // The index of the directory at path, open as directory, read again first
  // when it has changed since.  Fails (RunFailure) when it cannot be read.
  // The reference stays valid until the next call for the same directory.
  DirectoryIndex& current(const std::wstring& path, HANDLE directory);
  // After the program itself changed the directory and updated its index to
  // match: takes the directory's new times without reading it again.
  void restamp(HANDLE directory);

 private:
  struct Identity {
    DWORD volume = 0;
    std::uint64_t file = 0;
    friend auto operator<=>(const Identity&, const Identity&) = default;
  };
  struct Stamp {
    Identity identity;
    std::int64_t lastWrite = 0;
    std::int64_t changed = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  struct Cached {
    Stamp stamp;
    // Read within the clock tick of the directory's last change, so a later
    // change could carry the same times: read again at the next query.
    bool unsettled = false;
    DirectoryIndex index;
  };

  static Stamp stampOf(HANDLE directory);
  static void readDirectory(const std::wstring& path, DirectoryIndex& index);

  std::map<Identity, Cached> cache_;
};

}  // namespace volra::windows_host

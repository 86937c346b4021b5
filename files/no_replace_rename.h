#pragma once
// Renames that never replace an entry, on every file system a host mounts.
//
// Three ways, tried in this order:
// 1. The host's rename that refuses a taken name.
// 2. Where the file system does not offer that (FUSE file systems such as
//    ntfs-3g, bindfs, exfat-fuse, fusefat), which is remembered for the
//    directory: a hard link under the new name, which is refused as well when
//    the name is taken, then the removal of the old name.  A run stopped
//    between the two leaves the file under both names; the rename jobs look
//    for that and finish the rename (FileServices::sameFile).
// 3. Where links are not offered either (FAT and exFAT have none): a status
//    call that does not follow links finds the new name free, then a plain
//    rename.  Between the two another program could create the name and lose
//    it to the rename; this is the only step with such a window, and it is
//    used only where the file system offers neither of the others.

#include <set>
#include <string_view>

#include "files/host_files.h"

namespace volra::files {

class NoReplaceRename {
 public:
  // Renames the entry from of fromDirectory to to of toDirectory: done, or
  // taken when to is held, or missing when from has gone, and then nothing
  // has changed.  Fails (RunFailure) with the host's message otherwise, and
  // then nothing has changed either.
  [[nodiscard]] MoveOutcome rename(HostDirectory& fromDirectory, const std::string& from, HostDirectory& toDirectory,
                                   const std::string& to);

 private:
  // Directories whose file system does not offer the refusing rename.
  std::set<FileIdentity> withoutNoReplace_;
};

}  // namespace volra::files

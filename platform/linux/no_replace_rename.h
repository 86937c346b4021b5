#pragma once
// Renames that never replace an entry, on every file system Linux mounts.
// Linux side of the platform.
//
// Three ways, tried in this order:
// 1. renameat2 with RENAME_NOREPLACE: the kernel refuses a taken name.
// 2. Where the file system refuses that flag (EINVAL, ENOSYS, EOPNOTSUPP:
//    FUSE file systems such as ntfs-3g, bindfs, exfat-fuse, fusefat), which is
//    remembered for the directory: a hard link under the new name, which is
//    refused as well when the name is taken, then the removal of the old name.
//    A run stopped between the two leaves the file under both names; the
//    rename jobs look for that and finish the rename (FileServices::sameFile).
// 3. Where the link is refused too (EPERM, EOPNOTSUPP, ENOSYS, EMLINK: FAT
//    and exFAT have no hard links): a status call that does not follow links
//    finds the new name free, then a plain rename.  Between the two another
//    program could create the name and lose it to the rename; this is the only
//    step with such a window, and it is used only where the file system offers
//    neither of the others.

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>

namespace volra::linux_host {

class NoReplaceRename {
 public:
  // Renames the entry from of the open directory fromDir to to of toDir.
  // Fails (RunFailure) with "File already exists" when to is taken, and with
  // the host error's message otherwise; on failure nothing has changed.
  void rename(int fromDir, const std::string& from, int toDir, const std::string& to);

 private:
  // Directories (device, inode) whose file system refused RENAME_NOREPLACE.
  std::set<std::pair<dev_t, ino_t>> withoutNoReplace_;
};

}  // namespace volra::linux_host

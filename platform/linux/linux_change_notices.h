#pragma once
// The change notices of a Linux host (files/host_files.h), from inotify.
//
// A directory is watched through its descriptor.  The kernel tells every
// change of a local file system of its own (ext2 to ext4, XFS, Btrfs,
// tmpfs, F2FS, the kernel's FAT, exFAT and NTFS drivers) and of a FUSE
// driver that serves a disk (fuse_mounts.h); on other FUSE mounts and on
// network file systems it tells only the changes made through this machine,
// so that those watches are not complete.  The type is told by statfs.

#include <memory>

#include "files/host_files.h"

namespace volra::linux_host {

// The notices, or nullptr when inotify cannot be had.  fdOf gives the
// descriptor of a directory of the same host.
[[nodiscard]] std::unique_ptr<files::ChangeNotices> linuxChangeNotices(int (*fdOf)(files::HostDirectory&));

// True when the kernel's notices tell every change of a file system of the
// statfs type (false for FUSE, which the mount tells).
[[nodiscard]] bool noticesComplete(long fileSystemType);

}  // namespace volra::linux_host

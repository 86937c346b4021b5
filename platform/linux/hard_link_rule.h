#pragma once
// What a hard link refused with EPERM says.  Linux side of the platform.
//
// Two refusals share the error: a file system without hard links (vfat,
// msdos and exfat in the kernel; FAT and exFAT through FUSE) refuses every
// link, and the kernel's rule for protected hard links
// (fs.protected_hardlinks=1) refuses a caller who neither owns the file nor
// has CAP_FOWNER over its owner (nor may read and write it), for that file
// only: bindfs run over another user's files gives it, and so does any file
// system to such a caller.  Only a refusal that cannot be the rule is taken
// for the file system's; a wrong guess costs a link tried once too often or
// left untried, never a replaced file (files/no_replace_rename.h).

#include <string>

#include "files/host_files.h"

namespace volra::linux_host {

// The answer of a linkat from the entry from of the directory directoryFd
// that failed with EPERM: unsupported when the file system is one of the
// kernel's without links, when the caller owns the file, when it has
// CAP_FOWNER and the file's owner and group are mapped in its user
// namespace, or when the file is a regular one, not set-ID, that the caller
// may read and write; refused otherwise, and when the entry cannot be
// looked at.
[[nodiscard]] files::MoveOutcome linkRefusal(int directoryFd, const std::string& from);

}  // namespace volra::linux_host

#pragma once
// The DOS failure message for a host error number.  Linux side of the
// platform.

#include <string>

namespace volra::linux_host {

// "File already exists" for EEXIST, "File not found" for ENOENT,
// "Path not found" for ENOTDIR and ELOOP, "Rename across disks" for EXDEV,
// "Permission denied" for EACCES, EPERM and EROFS, "Disk full" for ENOSPC and
// EDQUOT, "Disk-media error" for EIO and any error without a closer message.
[[nodiscard]] std::string messageForErrno(int error);

// Throws RunFailure with messageForErrno(error).
[[noreturn]] void failWithErrno(int error);

}  // namespace volra::linux_host

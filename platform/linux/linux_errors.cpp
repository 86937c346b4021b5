/*
 * Sorts errno values into a small set of DOS-style messages; failWithErrno throws the chosen one
 * as a RunFailure.
 */
#include "platform/linux/linux_errors.h"

#include <cerrno>

#include "text/run_stop.h"

namespace volra::linux_host {

std::string messageForErrno(int error) {
  switch (error) {
    case EEXIST:
    case ENOTEMPTY:
      return "File already exists";
    case ENOENT:
      return "File not found";
    case ENOTDIR:
    // openat with O_NOFOLLOW gives this when the last component is a symbolic link.
    case ELOOP:
      return "Path not found";
    case EXDEV:
      return "Rename across disks";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Permission denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Disk full";
    case EBUSY:
    case ETXTBSY:
      return "File already open";
    case ENAMETOOLONG:
    case EILSEQ:
      return "Bad file name";
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case ESTALE:
      return "Disk not ready";
    case EMFILE:
    case ENFILE:
      return "Too many files";
    case ENOMEM:
      return "Out of memory";
    // Zero would land here too, so callers rule out success first, as closeAll does.
    default:
      return "Disk-media error";
  }
}

// Never returns, which lets statusOf end with this call instead of a return.
void failWithErrno(int error) { throw RunFailure{messageForErrno(error)}; }

}  // namespace volra::linux_host

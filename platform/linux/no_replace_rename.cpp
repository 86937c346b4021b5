/*
 * Gives an entry a new name that must be free, falling back from one system call to the next. Only
 * an error that refuses the method itself leads on; any other goes to failWithErrno. Refusals are
 * remembered in the object, so later calls into the same target directory begin at the link.
 */
#include "platform/linux/no_replace_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/linux_errors.h"

namespace volra::linux_host {
namespace {

bool refusesNoReplace(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

bool refusesLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

std::pair<dev_t, ino_t> identityOf(int dirFd) {
  struct stat st;
  if (::fstat(dirFd, &st) != 0) failWithErrno(errno);
  return {st.st_dev, st.st_ino};
}

}  // namespace

void NoReplaceRename::rename(int fromDir, const std::string& from, int toDir, const std::string& to) {
  // Nearly every run meets only file systems that take the flag, and then
  // pays no status call for this memory.
  const bool flagRefused = !withoutNoReplace_.empty() && withoutNoReplace_.count(identityOf(toDir)) != 0;
  if (!flagRefused) {
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return;
    const int error = errno;
    if (!refusesNoReplace(error)) failWithErrno(error);
    // Keyed by device and inode, as a descriptor number may later stand for another directory.
    withoutNoReplace_.insert(identityOf(toDir));
  }

  if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0) {
    if (::unlinkat(fromDir, from.c_str(), 0) != 0) {
      // Saved first, because the unlinkat that takes the new name back may overwrite errno.
      const int error = errno;
      (void)::unlinkat(toDir, to.c_str(), 0);
      failWithErrno(error);
    }
    return;
  }
  const int linkError = errno;
  if (!refusesLinks(linkError)) failWithErrno(linkError);

  struct stat st;
  if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) failWithErrno(EEXIST);
  // Only ENOENT shows that the name is free; EACCES, for example, leaves that unknown.
  if (errno != ENOENT) failWithErrno(errno);
  if (::renameat(fromDir, from.c_str(), toDir, to.c_str()) != 0) failWithErrno(errno);
}

}  // namespace volra::linux_host

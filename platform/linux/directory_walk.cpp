/*
 * Resolves DOS name components to an open directory, one openat for each step down, and remembers
 * changed directories until they are flushed. find and require share walk and differ only in how a
 * missing component ends. changed keeps one descriptor per device and inode, which flushChanged
 * syncs and closes.
 */
#include "platform/linux/directory_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos_name.h"
#include "platform/linux/linux_errors.h"
#include "text/run_stop.h"

namespace volra::linux_host {
namespace {

[[noreturn]] void pathNotFound() { throw RunFailure{"Path not found"}; }

}  // namespace

std::optional<Directory> DirectoryWalk::find(const std::vector<std::string>& names) {
  return walk(names, WhenMissing::giveNothing);
}

Directory DirectoryWalk::require(const std::vector<std::string>& names) {
  // With WhenMissing::fail a missing component throws, so the optional holds a directory here.
  return std::move(*walk(names, WhenMissing::fail));
}

void DirectoryWalk::changed(const Directory& directory, timespec before) {
  const std::pair<dev_t, ino_t> identity = indexes_.ownChange(directory.fd, before);
  if (changed_.count(identity) != 0) return;
  // A duplicate, because the caller's Directory may close its own descriptor before flushChanged
  // runs.
  const int kept = ::fcntl(directory.fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) failWithErrno(errno);
  changed_.emplace(identity, UniqueFd(kept));
}

int DirectoryWalk::flushChanged() {
  int firstError = 0;
  for (const auto& entry : changed_) {
    const int directory = entry.second.get();
    // EINVAL: a directory of a file system that has nothing to flush.
    if (retryOnInterrupt([&] { return ::fsync(directory); }) != 0 && errno != EINVAL && firstError == 0) {
      firstError = errno;
    }
  }
  changed_.clear();
  return firstError;
}

int DirectoryWalk::rootFd() {
  if (!rootFd_.valid()) {
    const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) pathNotFound();
      failWithErrno(errno);
    }
    rootFd_ = UniqueFd(fd);
  }
  return rootFd_.get();
}

std::optional<Directory> DirectoryWalk::walk(const std::vector<std::string>& names, WhenMissing whenMissing) {
  // owned stays empty for the root, so this Directory does not close the shared descriptor; an
  // empty names list returns it as it is.
  Directory current{UniqueFd(), rootFd()};
  for (const std::string& name : names) {
    auto missing = [&]() -> std::optional<Directory> {
      if (whenMissing == WhenMissing::fail) pathNotFound();
      return std::nullopt;
    };
    if (dos::hasWildcards(name)) return missing();
    const DirectoryIndex& index = this->index(current);
    if (!index.holds(name)) return missing();
    // Of directories whose names differ only in case, the smallest host name.
    std::string host;
    bool symlink = false;
    index.forEach(name, [&](const HostEntry& entry) {
      if (entry.kind == EntryKind::directory && (host.empty() || entry.hostName < host)) host = entry.hostName;
      symlink = symlink || entry.kind == EntryKind::symlink;
    });
    if (host.empty()) {
      // No directory bears this name but a link does: that fails even for find, while a plain file
      // counts as missing. A directory beside the link wins.
      if (symlink) pathNotFound();
      return missing();
    }
    const int fd = ::openat(current.fd, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) return missing();  // changed meanwhile
      failWithErrno(error);  // ELOOP (a link put in its place) gives "Path not found"
    }
    // Lets go of the parent, closing its descriptor if the walk opened it.
    current = Directory{UniqueFd(fd), fd};
  }
  return current;
}

}  // namespace volra::linux_host

#include "platform/linux/hard_link_rule.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

namespace volra::linux_host {
namespace {

// True when the file system of directoryFd is one of the kernel's without
// hard links.  Through FUSE the type tells nothing.
bool kernelFileSystemWithoutLinks(int directoryFd) {
  struct statfs info;
  if (::fstatfs(directoryFd, &info) != 0) return false;
  return info.f_type == MSDOS_SUPER_MAGIC || info.f_type == EXFAT_SUPER_MAGIC;
}

bool hasFowner() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// True when id, as the process sees it, is mapped by the user namespace's map
// at mapPath ("/proc/self/uid_map"), so that the namespace's capabilities
// reach it.  Outside the first namespace an unmapped owner shows as the
// overflow id, which no range of the map holds.
bool mapped(const char* mapPath, unsigned long long id) {
  std::ifstream map(mapPath);
  unsigned long long inside = 0;
  unsigned long long outside = 0;
  unsigned long long count = 0;
  while (map >> inside >> outside >> count) {
    if (id >= inside && id - inside < count) return true;
  }
  return false;
}

}  // namespace

files::MoveOutcome linkRefusal(int directoryFd, const std::string& from) {
  if (kernelFileSystemWithoutLinks(directoryFd)) return files::MoveOutcome::unsupported;
  struct stat st;
  if (::fstatat(directoryFd, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return files::MoveOutcome::refused;
  // The rule lets the owner through; the program never sets its file-system
  // user apart from its effective one.
  if (st.st_uid == ::geteuid()) return files::MoveOutcome::unsupported;
  if (hasFowner() && mapped("/proc/self/uid_map", st.st_uid) && mapped("/proc/self/gid_map", st.st_gid)) {
    return files::MoveOutcome::unsupported;
  }
  // The rule lets through a regular file the caller may read and write,
  // unless it is set-user-ID, or set-group-ID and executable by the group.
  const bool setId = (st.st_mode & S_ISUID) != 0 || (st.st_mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP);
  if (S_ISREG(st.st_mode) && !setId && ::faccessat(directoryFd, from.c_str(), R_OK | W_OK, AT_EACCESS) == 0) {
    return files::MoveOutcome::unsupported;
  }
  return files::MoveOutcome::refused;
}

}  // namespace volra::linux_host

#include "platform/linux/linux_change_notices.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>

#include "platform/linux/fuse_mounts.h"
#include "platform/linux/linux_errors.h"
#include "platform/linux/linux_fd.h"

namespace volra::linux_host {
namespace {

using files::ChangeNotice;
using files::NoticeKind;

// The changes of a directory's names: a file's contents and attributes are
// not asked for.
constexpr std::uint32_t kWatched =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

constexpr unsigned long kFuseType = 0x65735546;

class LinuxChangeNotices final : public files::ChangeNotices {
 public:
  LinuxChangeNotices(UniqueFd fd, int (*fdOf)(files::HostDirectory&)) : fd_(std::move(fd)), fdOf_(fdOf) {}

  std::optional<Watch> watch(files::HostDirectory& directory) override {
    const int fd = fdOf_(directory);
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return std::nullopt;
    // inotify watches a path: the descriptor's own, which names the very
    // directory even when it was moved.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int wd = ::inotify_add_watch(fd_.get(), path, kWatched);
    if (wd < 0) return std::nullopt;
    // The kernel queues a notice before the call that made the change returns.
    return Watch{static_cast<std::uint64_t>(wd), complete(fd, static_cast<long>(fs.f_type)), true};
  }

  void read(files::NoticeSink& sink) override {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = retryOnInterrupt([&] { return ::read(fd_.get(), buffer, sizeof buffer); });
      if (got < 0) {
        if (errno == EAGAIN) return;
        failWithErrno(errno);
      }
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        sink.notice(noticeOf(*event));
      }
      // A read that did not fill the buffer took all there was.
      if (static_cast<std::size_t>(got) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer) return;
    }
  }

 private:
  // Whether the notices of the directory fd, on a file system of the type,
  // tell every change; a FUSE mount's is asked once for its device.
  bool complete(int fd, long fileSystemType) {
    if ((static_cast<unsigned long>(fileSystemType) & 0xFFFFFFFFul) != kFuseType) {
      return noticesComplete(fileSystemType);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    const auto known = fuseServesDisk_.find(st.st_dev);
    if (known != fuseServesDisk_.end()) return known->second;
    return fuseServesDisk_[st.st_dev] = fuseDeviceServesDisk(st.st_dev);
  }

  static ChangeNotice noticeOf(const inotify_event& event) {
    ChangeNotice notice;
    notice.watch = event.wd < 0 ? 0 : static_cast<std::uint64_t>(event.wd);
    if (event.mask & IN_Q_OVERFLOW) {
      notice.watch = 0;
    } else if (event.mask & IN_IGNORED) {
      notice.kind = NoticeKind::ended;
    } else if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
      notice.kind = NoticeKind::added;
    } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
      notice.kind = NoticeKind::removed;
    }
    if (notice.kind == NoticeKind::added || notice.kind == NoticeKind::removed) {
      notice.hostName = event.len != 0 ? std::string_view(event.name) : std::string_view();
    }
    return notice;
  }

  UniqueFd fd_;
  int (*fdOf_)(files::HostDirectory&);
  std::map<dev_t, bool> fuseServesDisk_;
};

}  // namespace

bool noticesComplete(long fileSystemType) {
  switch (static_cast<unsigned long>(fileSystemType) & 0xFFFFFFFFul) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // F2FS
    case 0x4D44:      // FAT (the kernel's msdos and vfat)
    case 0x2011BAB0:  // exFAT (the kernel's)
    case 0x7366746E:  // NTFS (the kernel's ntfs3)
    case 0x3153464A:  // JFS
    case 0x52654973:  // ReiserFS
      return true;
    default:  // FUSE (but for a disk's driver, fuse_mounts.h), NFS, CIFS and SMB, overlays, and what is not known
      return false;
  }
}

std::unique_ptr<files::ChangeNotices> linuxChangeNotices(int (*fdOf)(files::HostDirectory&)) {
  UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd.valid()) return nullptr;
  return std::make_unique<LinuxChangeNotices>(std::move(fd), fdOf);
}

}  // namespace volra::linux_host

/*
 * Serves the portable file interfaces with Linux system calls on open descriptors. Work starts at
 * the host object, which opens the current directory; that directory hands out child directories
 * and files, each owning its own descriptor. Names are resolved against the directory's
 * descriptor, so renaming a parent directory meanwhile does not lead a later call elsewhere.
 * Outcomes a caller can act on, such as a missing or taken name, come back as values, a failed
 * flush comes back as text, and other errors leave through failWithErrno, which needs errno as the
 * failed call left it.
 */
#include "platform/linux/linux_host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/linux/fuse_mounts.h"
#include "platform/linux/hard_link_rule.h"
#include "platform/linux/linux_change_notices.h"
#include "platform/linux/linux_charset.h"
#include "platform/linux/linux_errors.h"
#include "platform/linux/linux_fd.h"
#include "platform/linux/stop_signals.h"
#include "text/byte_scan.h"
#include "text/run_stop.h"

namespace volra::linux_host {
namespace {

using files::ChangeStamp;
using files::EntryKind;
using files::EntryStatus;
using files::FileIdentity;
using files::HostTime;
using files::MoveOutcome;

bool isAscii(std::string_view text) { return byte_scan::findHigh(text, 0) == text.size(); }

// True for the kernel's own file systems whose rename refuses a taken name
// (RENAME_NOREPLACE), which no FUSE driver of this machine mounts.
bool offersNoReplaceRename(long fileSystemType) {
  // The mask undoes sign extension. Where the type field is a signed 32-bit number, Btrfs arrives
  // as 0xFFFFFFFF9123683E in a 64-bit long, and only its low half equals the case label.
  switch (static_cast<unsigned long>(fileSystemType) & 0xFFFFFFFFul) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // F2FS
      return true;
    default:
      return false;
  }
}

// Sockets, FIFOs and devices all count as other. A link can come out only when the mode was taken
// without following links, so pathStatus never reports one.
EntryKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::regular;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
}

// An inode number is unique only within its device, so the identity needs both.
EntryStatus statusOf(const struct stat& st) {
  return EntryStatus{kindOf(st.st_mode), FileIdentity{st.st_dev, st.st_ino}, st.st_nlink,
                     static_cast<std::uint64_t>(st.st_size)};
}

// Nanoseconds since the clock's epoch: 2 s and 5 ns give 2'000'000'005. The cast comes before the
// product, so that the multiplication is done in HostTime and not in time_t.
HostTime timeOf(const timespec& t) { return static_cast<HostTime>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

HostTime now(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return timeOf(t);
}

// Nothing, or the message of a failed fsync; a file system with nothing to
// flush (EINVAL) has not failed.
std::optional<std::string> syncOf(int fd) {
  if (retryOnInterrupt([&] { return ::fsync(fd); }) == 0 || errno == EINVAL) return std::nullopt;
  return messageForErrno(errno);
}

// read and seek share the descriptor's one position, which readAt leaves alone. append is a plain
// write, so it lands at the end of the file only on a descriptor opened with O_APPEND, as openFile
// does for its writing modes.
class LinuxFile final : public files::HostFile {
 public:
  explicit LinuxFile(UniqueFd fd) : fd_(std::move(fd)) {}

  EntryStatus status() override {
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0) failWithErrno(errno);
    return statusOf(st);
  }
  // May give fewer bytes than asked for; 0 means the end of the file when size is not 0.
  std::size_t read(char* buffer, std::size_t size) override {
    const ssize_t n = retryOnInterrupt([&] { return ::read(fd_.get(), buffer, size); });
    if (n < 0) failWithErrno(errno);
    return static_cast<std::size_t>(n);
  }
  std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    const ssize_t n = retryOnInterrupt([&] { return ::pread(fd_.get(), buffer, size, static_cast<off_t>(offset)); });
    if (n < 0) failWithErrno(errno);
    return static_cast<std::size_t>(n);
  }
  bool seek(std::uint64_t offset) override {
    if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) >= 0) return true;
    // ESPIPE marks a pipe, FIFO or socket, which has no position; false tells the caller that it
    // can only read forward.
    if (errno == ESPIPE) return false;
    failWithErrno(errno);
  }
  // May take only part of the bytes, and the caller goes on from the count returned. The bytes
  // must not be empty: a count of 0 is reported as a full disk.
  std::size_t append(std::string_view bytes) override {
    const ssize_t n = retryOnInterrupt([&] { return ::write(fd_.get(), bytes.data(), bytes.size()); });
    if (n < 0) failWithErrno(errno);
    if (n == 0) failWithErrno(ENOSPC);  // a write that takes nothing: the disk is full
    return static_cast<std::size_t>(n);
  }
  // A size beyond the end lengthens the file with zero bytes. The read position does not move.
  void truncate(std::uint64_t size) override {
    if (::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) failWithErrno(errno);
  }
  std::optional<std::string> sync() override { return syncOf(fd_.get()); }

 private:
  UniqueFd fd_;
};

class LinuxDirectory final : public files::HostDirectory {
 public:
  explicit LinuxDirectory(UniqueFd fd) : fd_(std::move(fd)) {}

  void list(files::ListingSink& sink) override {
    // A descriptor of its own, so that reading never moves fd_'s position.
    const UniqueFd readFd(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readFd.valid()) failWithErrno(errno);
    // The listing in blocks straight from the system, without readdir's lock.
    constexpr std::size_t kBlockBytes = 64 * 1024;
    const std::unique_ptr<char[]> block(new char[kBlockBytes]);
    for (;;) {
      const ssize_t got = retryOnInterrupt([&] { return ::getdents64(readFd.get(), block.get(), kBlockBytes); });
      if (got < 0) failWithErrno(errno);
      if (got == 0) return;
      for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        const auto* entry = reinterpret_cast<const dirent64*>(block.get() + at);
        // Records differ in length, so each one tells where the next begins. The step is taken
        // before "." and ".." are skipped; after the skip, the loop would meet the same record for
        // ever.
        at += entry->d_reclen;
        // A view into the block, which the next getdents64 overwrites: it must not be kept as a
        // view beyond that.
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        files::ListedEntry listed{name, EntryKind::other, true, entry->d_ino};
        switch (entry->d_type) {
          case DT_REG:
            listed.kind = EntryKind::regular;
            break;
          case DT_DIR:
            listed.kind = EntryKind::directory;
            break;
          case DT_LNK:
            listed.kind = EntryKind::link;
            break;
          // Some file systems do not give the kind in a listing; status() on the name finds it
          // out.
          case DT_UNKNOWN:
            listed.kindKnown = false;
            break;
          default:
            break;
        }
        sink.entry(listed);
      }
    }
  }

  // Adding, removing or renaming an entry changes the directory's times. They are only as fine as
  // the file system's clock, so two changes close together can leave equal stamps.
  ChangeStamp stamp() override {
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0) failWithErrno(errno);
    return ChangeStamp{FileIdentity{st.st_dev, st.st_ino}, st.st_size, timeOf(st.st_mtim), timeOf(st.st_ctim)};
  }

  Child openDirectory(const std::string& hostName) override {
    const int fd = ::openat(fd_.get(), hostName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return Child{std::make_unique<LinuxDirectory>(UniqueFd(fd)), false};
    // A missing name and one that is no directory give the same empty Child; status() tells them
    // apart.
    if (errno == ENOENT || errno == ENOTDIR) return Child{};
    if (errno == ELOOP) return Child{nullptr, true};
    failWithErrno(errno);
  }

  // Describes a link itself and not its target, so a dangling link still has a status.
  std::optional<EntryStatus> status(const std::string& hostName) override {
    struct stat st;
    if (::fstatat(fd_.get(), hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return statusOf(st);
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    failWithErrno(errno);
  }

  // The kernel checks the target name and renames in one step, so no other process can take the
  // name in between.
  MoveOutcome renameNoReplace(const std::string& from, HostDirectory& toDirectory, const std::string& to) override {
    if (::renameat2(fd_.get(), from.c_str(), fdOf(toDirectory), to.c_str(), RENAME_NOREPLACE) == 0) {
      return MoveOutcome::done;
    }
    if (errno == EEXIST) return MoveOutcome::taken;
    if (errno == ENOENT) return MoveOutcome::missing;
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return MoveOutcome::unsupported;
    failWithErrno(errno);
  }

  // Gives the same file a second name; the old one stays until remove() takes it away. With flags
  // 0 a symbolic link is itself linked, not its target.
  MoveOutcome link(const std::string& from, HostDirectory& toDirectory, const std::string& to) override {
    if (::linkat(fd_.get(), from.c_str(), fdOf(toDirectory), to.c_str(), 0) == 0) return MoveOutcome::done;
    if (errno == EEXIST) return MoveOutcome::taken;
    if (errno == ENOENT) return MoveOutcome::missing;
    if (errno == EOPNOTSUPP || errno == ENOSYS) return MoveOutcome::unsupported;
    // The file has as many names as it can have; another file need not.
    if (errno == EMLINK) return MoveOutcome::refused;
    // EPERM has several causes, among them a file system without hard links and the kernel's
    // protection of other users' files, so linkRefusal gets the directory and the name to decide
    // by.
    if (errno == EPERM) return linkRefusal(fd_.get(), from);
    failWithErrno(errno);
  }

  bool mayHoldPlaceholders() override {
    if (!mayHoldPlaceholders_) {
      struct statfs fs;
      // Asked once and then remembered, as the open descriptor keeps to one file system. On ext4
      // the type 0xEF53 gives false; an unlisted type, or a failed fstatfs, gives true.
      mayHoldPlaceholders_ = ::fstatfs(fd_.get(), &fs) != 0 || !offersNoReplaceRename(static_cast<long>(fs.f_type));
    }
    return *mayHoldPlaceholders_;
  }

  MoveOutcome createExclusive(const std::string& hostName, std::string_view contents) override {
    if (!keepsContents_) {
      struct stat st;
      // A failed fstat counts as keeping contents.
      keepsContents_ = ::fstat(fd_.get(), &st) != 0 || !renameOntoDataLosesFiles(st.st_dev);
    }
    // The file is then created empty, so a caller cannot count on finding the contents in it.
    if (!*keepsContents_) contents = {};
    const UniqueFd fd(
        ::openat(fd_.get(), hostName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) {
      if (errno == EEXIST) return MoveOutcome::taken;
      failWithErrno(errno);
    }
    // A write may take only a part: of 10 bytes it takes 6, at becomes 6, and the next round
    // offers the last 4.
    for (std::size_t at = 0; at < contents.size();) {
      const ssize_t n = retryOnInterrupt([&] { return ::write(fd.get(), contents.data() + at, contents.size() - at); });
      if (n <= 0) {
        // The error is saved first, because unlinkat may overwrite errno. The half-written file is
        // removed so that its name is free again.
        const int error = n < 0 ? errno : ENOSPC;
        (void)::unlinkat(fd_.get(), hostName.c_str(), 0);
        failWithErrno(error);
      }
      at += static_cast<std::size_t>(n);
    }
    return MoveOutcome::done;
  }

  // The target name changes from the old file to the new one in a single step. When both names are
  // already hard links to one file, rename succeeds without doing anything, and the old name
  // remains.
  void renameReplacing(const std::string& from, HostDirectory& toDirectory, const std::string& to) override {
    if (::renameat(fd_.get(), from.c_str(), fdOf(toDirectory), to.c_str()) != 0) failWithErrno(errno);
  }

  // With flags 0 this removes files and links, but fails on a directory.
  void remove(const std::string& hostName) override {
    if (::unlinkat(fd_.get(), hostName.c_str(), 0) != 0) failWithErrno(errno);
  }

  std::unique_ptr<files::HostFile> openFile(const std::string& hostName, files::FileOpening how) override {
    // Both writing modes also allow reading, and O_APPEND sends each write to the end wherever
    // seek has put the position. createNew fails on a taken name through failWithErrno, not with
    // an outcome as createExclusive does.
    int access = O_RDONLY;
    if (how == files::FileOpening::append) access = O_RDWR | O_APPEND;
    if (how == files::FileOpening::createNew) access = O_RDWR | O_APPEND | O_CREAT | O_EXCL;
    // A FIFO put in the file's place does not hold the run up.
    UniqueFd fd(::openat(fd_.get(), hostName.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd.valid()) failWithErrno(errno);
    return std::make_unique<LinuxFile>(std::move(fd));
  }

  std::optional<std::string> sync() override { return syncOf(fd_.get()); }

  // Every directory of a Linux host is a LinuxDirectory.
  static int fdOf(HostDirectory& directory) { return static_cast<LinuxDirectory&>(directory).fd_.get(); }

 private:
  UniqueFd fd_;
  std::optional<bool> mayHoldPlaceholders_;
  // False on a file system where a rename onto a file that holds data may
  // lose the renamed file (fuse_mounts.h): what a placeholder holds.
  std::optional<bool> keepsContents_;
};

// Holds a path and no descriptor, so each call resolves it afresh, and a relative one follows the
// process's working directory.
class LinuxHostFiles final : public files::HostFiles {
 public:
  explicit LinuxHostFiles(std::string directory) : directory_(std::move(directory)) {}

  std::unique_ptr<files::HostDirectory> openCurrentDirectory() override {
    // Links are followed here, unlike in the opens below a directory.
    const int fd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) throw RunFailure{"Path not found"};
      failWithErrno(errno);
    }
    return std::make_unique<LinuxDirectory>(UniqueFd(fd));
  }

  std::optional<EntryStatus> pathStatus(const std::string& hostPath) override {
    struct stat st;
    // Follows links, and any failure reads as nothing, a denied permission included;
    // LinuxDirectory::status gives nothing only for a missing name or path.
    if (::stat(fromCurrentDirectory(hostPath).c_str(), &st) != 0) return std::nullopt;
    return statusOf(st);
  }

  std::unique_ptr<files::HostFile> openPath(const std::string& hostPath) override {
    UniqueFd fd(::open(fromCurrentDirectory(hostPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) failWithErrno(errno);
    return std::make_unique<LinuxFile>(std::move(fd));
  }

  bool toSjis(std::string_view hostName, std::string& sjis) override {
    if (isAscii(hostName)) {
      sjis.assign(hostName);
      return true;
    }
    std::optional<std::string> converted = utf8ToCp932(hostName);
    // A name that does not convert keeps its bytes, so the result is not always valid Shift-JIS;
    // utf8ToSjis returns nothing in that case.
    sjis = converted ? std::move(*converted) : std::string(hostName);
    return true;
  }

  std::optional<std::string> fromSjis(std::string_view sjis) override {
    std::optional<std::string> host = cp932ToUtf8(sjis);
    if (!host) host = std::string(sjis);
    // A Shift-JIS name that does not convert is used as raw bytes, and a
    // host name must not hold "/" or NUL.
    if (host->find('/') != std::string::npos || host->find('\0') != std::string::npos) return std::nullopt;
    return host;
  }

  std::optional<std::string> utf8ToSjis(std::string_view utf8) override { return utf8ToCp932(utf8); }
  bool reservesName(std::string_view) override { return false; }
  bool reservesNames() override { return false; }
  // fdOf lets the notices reach a directory's descriptor through the portable interface. It casts
  // unchecked, so the directories must come from this host.
  std::unique_ptr<files::ChangeNotices> changeNotices() override { return linuxChangeNotices(&LinuxDirectory::fdOf); }
  // The coarse clock is the one file systems stamp changes with.
  HostTime coarseNow() override { return now(CLOCK_REALTIME_COARSE); }
  // May already be ahead of a stamp the file system sets a moment later, since the coarse clock
  // moves only at ticks; stamps are to be compared with coarseNow.
  HostTime fineNow() override { return now(CLOCK_REALTIME); }
  HostTime millisecond() const override { return 1'000'000; }
  void safePoint() override { stopIfPending(); }

 private:
  std::string fromCurrentDirectory(const std::string& hostPath) const {
    // With "/work" as the directory, "a/b" becomes "/work/a/b", while "/tmp/x" stays as it is.
    return hostPath.starts_with('/') ? hostPath : directory_ + "/" + hostPath;
  }

  std::string directory_;
};

}  // namespace

// Takes over the descriptor, whose open flags decide what the file can do.
std::unique_ptr<files::HostFile> linuxHostFile(UniqueFd fd) { return std::make_unique<LinuxFile>(std::move(fd)); }

// Opens and checks nothing yet; a wrong directory shows at openCurrentDirectory.
std::unique_ptr<files::HostFiles> linuxHostFiles(std::string directory) {
  return std::make_unique<LinuxHostFiles>(std::move(directory));
}

}  // namespace volra::linux_host

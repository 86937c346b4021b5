#include "platform/linux/linux_directory_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "dos/dos_name.h"
#include "platform/linux/linux_charset.h"
#include "platform/linux/linux_errors.h"
#include "platform/linux/linux_fd.h"
#include "text/sjis_text.h"

namespace volra::linux_host {
namespace {

bool operator<(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

EntryKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::regular;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::symlink;
  return EntryKind::other;
}

std::optional<EntryKind> kindOf(unsigned char dirType) {
  switch (dirType) {
    case DT_REG:
      return EntryKind::regular;
    case DT_DIR:
      return EntryKind::directory;
    case DT_LNK:
      return EntryKind::symlink;
    case DT_UNKNOWN:
      return std::nullopt;
    default:
      return EntryKind::other;
  }
}

// A function object, so that the table's searches inline it.
constexpr auto isRegular = [](const HostEntry& entry) { return entry.kind == EntryKind::regular; };

}  // namespace

bool isPlainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c != '\0' && static_cast<unsigned char>(c) < 0x80; });
}

std::string hostToSjis(std::string_view hostName) {
  if (isPlainAscii(hostName)) return std::string(hostName);
  std::optional<std::string> sjis = utf8ToCp932(hostName);
  return sjis ? *sjis : std::string(hostName);
}

std::string sjisToHost(std::string_view sjis) {
  if (isPlainAscii(sjis)) return std::string(sjis);
  std::optional<std::string> host = cp932ToUtf8(sjis);
  return host ? *host : std::string(sjis);
}

namespace {

// True when no byte is above 0x7F, 8 bytes at a time.
bool isAscii(std::string_view text) {
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  return (high & 0x8080808080808080ULL) == 0;
}

}  // namespace

std::optional<std::string> dosNameOf(std::string_view hostName) {
  if (const dos::ShortName plain = dos::plainStoredShortName(hostName); plain.size != 0) {
    return std::string(plain.view());
  }
  // ASCII is its own Shift-JIS, byte for byte: longer than a stored name, it
  // can be none (most long names are such).
  if (hostName.size() > dos::kMaxStoredNameBytes && isAscii(hostName)) return std::nullopt;
  if (dos::isPlainText(hostName)) return std::nullopt;  // "a.b.c", say: invisible
  if (hostName == "." || hostName == "..") return std::nullopt;
  SjisText dosName = toUpper(SjisText(hostToSjis(hostName)));
  if (!dos::isStoredName(dosName.view())) return std::nullopt;
  return dosName.bytes();
}

std::string DirectoryIndex::regularFile(std::string_view dosName) const {
  const HostEntry* entry = regularEntry(dosName);
  return entry == nullptr ? std::string() : entry->hostName;
}

const HostEntry* DirectoryIndex::regularEntry(std::string_view dosName) const {
  return byName_.smallest(dosName, isRegular,
                          [](const HostEntry& entry) -> const std::string& { return entry.hostName; });
}

std::string DirectoryIndex::firstRegularMatching(std::string_view pattern) const {
  return byName_.firstMatching(pattern, isRegular);
}

void DirectoryIndex::finishReading() {
  // Each inode number into a table of twice the entries' room (open
  // addressing); one met again is shared.
  sharedInodes_.clear();
  std::size_t size = 16;
  while (size < byName_.size() * 2) size *= 2;
  std::vector<ino_t> seen(size, 0);
  bool zeroSeen = false;
  byName_.forEachEntry([&](std::string_view, const HostEntry& entry) {
    const ino_t inode = entry.inode;
    if (inode == 0) {
      if (zeroSeen) sharedInodes_.insert(inode);
      zeroSeen = true;
      return;
    }
    std::size_t i = static_cast<std::size_t>((inode * 0x9e3779b97f4a7c15ULL) >> 32) & (size - 1);
    for (; seen[i] != 0; i = (i + 1) & (size - 1)) {
      if (seen[i] == inode) {
        sharedInodes_.insert(inode);
        return;
      }
    }
    seen[i] = inode;
  });
}

void DirectoryIndex::addOwn(std::string_view dosName, HostEntry entry, bool linkedHere) {
  if (linkedHere) sharedInodes_.insert(entry.inode);
  add(dosName, std::move(entry));
}

void DirectoryIndex::renameOwn(std::string_view dosName, const std::string& hostName, std::string_view newDosName,
                               const std::string& newHostName) {
  // The entry moves to its new name in place, its inode number kept.
  byName_.rename(
      dosName, [&](const HostEntry& entry) { return entry.hostName == hostName; }, newDosName,
      [&](HostEntry& entry) { entry.hostName = newHostName; });
}

void DirectoryIndex::remove(std::string_view dosName, const std::string& hostName) {
  byName_.remove(dosName, [&](const HostEntry& entry) { return entry.hostName == hostName; });
}

DirectoryIndexes::Stamp DirectoryIndexes::stampOf(int dirFd) {
  struct stat st;
  if (::fstat(dirFd, &st) != 0) failWithErrno(errno);
  return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

DirectoryIndex& DirectoryIndexes::current(int dirFd, CheckEvery every) {
  // Taken before the status: a change made after this moment carries a change
  // time no earlier than it (the file system stamps changes with this clock).
  // The change time, unlike the modification time, cannot be set by a user.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  const bool checkedOnce = every == CheckEvery::tick && checked_.fd == dirFd;
  if (checkedOnce && checked_.valid && checked_.tickSec == now.tv_sec && checked_.tickNsec == now.tv_nsec) {
    return checked_.cached->index;
  }
  const Stamp stamp = stampOf(dirFd);
  Cached& cached = cache_[{stamp.dev, stamp.ino}];
  const bool ownChanged = std::exchange(cached.ownChanged, false);
  if (!(cached.stamp == stamp && !cached.unsettled)) {
    if (ownChanged && !cached.unsettled && isOwnChange(cached, stamp)) {
      cached.stamp = stamp;
    } else {
      if (ownChanged && (stamp.changed < cached.ownSince || stamp.modified < cached.ownSince)) {
        cached.ownTimesShow = false;
      }
      readDirectory(dirFd, stamp.size, cached.index);
      cached.stamp = stamp;
      cached.unsettled = !(stamp.changed < now);
    }
  }
  if (every == CheckEvery::tick) {
    // An unsettled index is read again at the next query, whatever the tick.
    checked_ = Checked{dirFd, &cached, !cached.unsettled, now.tv_sec, now.tv_nsec};
  }
  return cached.index;
}

bool DirectoryIndexes::isOwnChange(const Cached& cached, const Stamp& stamp) {
  auto within = [&](const timespec& t) { return !(t < cached.ownSince) && !(cached.ownUntil < t); };
  return stamp.dev == cached.stamp.dev && stamp.ino == cached.stamp.ino && within(stamp.changed) &&
         within(stamp.modified);
}

timespec DirectoryIndexes::beforeOwnChange() {
  // The coarse clock: no time the file system gives a later change is
  // earlier than it.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

std::pair<dev_t, ino_t> DirectoryIndexes::ownChange(int dirFd, timespec before) {
  Cached* cached = checked_.fd == dirFd ? checked_.cached : nullptr;
  if (cached == nullptr || !cached->ownTimesShow) return restamp(dirFd);
  // The fine clock: no time the file system gave the change is later than it.
  timespec until{};
  ::clock_gettime(CLOCK_REALTIME, &until);
  if (!cached->ownChanged) cached->ownSince = before;
  cached->ownChanged = true;
  cached->ownUntil = until;
  return {cached->stamp.dev, cached->stamp.ino};
}

std::pair<dev_t, ino_t> DirectoryIndexes::restamp(int dirFd) {
  const Stamp stamp = stampOf(dirFd);
  Cached& cached = cache_[{stamp.dev, stamp.ino}];
  cached.stamp = stamp;
  cached.unsettled = false;
  cached.ownChanged = false;
  return {stamp.dev, stamp.ino};
}

void DirectoryIndexes::readDirectory(int dirFd, off_t directorySize, DirectoryIndex& index) {
  // A descriptor of its own, so that reading never moves dirFd's position.
  const UniqueFd readFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readFd.valid()) failWithErrno(errno);
  index.clear();
  // Room for the entries at once, as many as a directory of this size
  // usually holds (24 bytes or more an entry of an 8.3 name on ext4, XFS,
  // Btrfs and tmpfs); more entries only make the array grow.
  index.reserve(static_cast<std::size_t>(std::clamp<off_t>(directorySize / 24, 0, off_t{1} << 20)));
  // The listing in blocks straight from the system, without readdir's lock
  // (an atomic operation an entry, which waits for the index's writes).
  constexpr std::size_t kBlockBytes = 64 * 1024;
  const std::unique_ptr<char[]> block(new char[kBlockBytes]);
  for (;;) {
    const ssize_t got = retryOnInterrupt([&] { return ::getdents64(readFd.get(), block.get(), kBlockBytes); });
    if (got < 0) {
      const int error = errno;
      index.clear();
      failWithErrno(error);
    }
    if (got == 0) break;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const auto* entry = reinterpret_cast<const dirent64*>(block.get() + at);
      at += entry->d_reclen;
      const std::string_view hostName = entry->d_name;
      // Nearly every name is plain: its DOS name is made without allocating.
      const dos::ShortName plain = dos::plainStoredShortName(hostName);
      std::optional<std::string> other;
      if (plain.size == 0 && !(other = dosNameOf(hostName))) continue;
      const std::string_view dosName = plain.size != 0 ? plain.view() : std::string_view(*other);
      std::optional<EntryKind> kind = kindOf(entry->d_type);
      if (!kind) {
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        kind = kindOf(st.st_mode);
      }
      index.add(dosName, HostEntry{std::string(hostName), *kind, entry->d_ino});
    }
  }
  index.finishReading();
}

}  // namespace volra::linux_host

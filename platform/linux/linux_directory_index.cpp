#include "platform/linux/linux_directory_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "dos/dos_name.h"
#include "platform/linux/linux_charset.h"
#include "platform/linux/linux_errors.h"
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

// True when every byte is ASCII other than NUL, which UTF-8 and CP932 write
// alike: most names are, and they need no conversion call.
bool isPlainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c != '\0' && static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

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

std::optional<std::string> dosNameOf(std::string_view hostName) {
  if (hostName == "." || hostName == "..") return std::nullopt;
  SjisText dosName = toUpper(SjisText(hostToSjis(hostName)));
  if (!dos::isStoredName(dosName.view())) return std::nullopt;
  return dosName.bytes();
}

std::string DirectoryIndex::regularFile(const std::string& dosName) const {
  const HostEntry* entry = regularEntry(dosName);
  return entry == nullptr ? std::string() : entry->hostName;
}

const HostEntry* DirectoryIndex::regularEntry(const std::string& dosName) const {
  const HostEntry* best = nullptr;
  forEach(dosName, [&](const HostEntry& entry) {
    if (entry.kind == EntryKind::regular && (best == nullptr || entry.hostName < best->hostName)) best = &entry;
  });
  return best;
}

std::string DirectoryIndex::firstRegularMatching(std::string_view pattern) const {
  std::string best;
  for (const auto& [dosName, entry] : byName_) {
    if (entry.kind != EntryKind::regular) continue;
    if (!best.empty() && !(dosName < best)) continue;
    if (!pattern.empty() && !dos::wildcardMatch(pattern, dosName)) continue;
    best = dosName;
  }
  return best;
}

void DirectoryIndex::add(const std::string& dosName, HostEntry entry) { byName_.emplace(dosName, std::move(entry)); }

void DirectoryIndex::remove(const std::string& dosName, const std::string& hostName) {
  const auto [first, last] = byName_.equal_range(dosName);
  for (auto it = first; it != last; ++it) {
    if (it->second.hostName == hostName) {
      byName_.erase(it);
      return;
    }
  }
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
  if (every == CheckEvery::record && checked_.cached != nullptr && checked_.fd == dirFd &&
      checked_.tickSec == now.tv_sec && checked_.tickNsec == now.tv_nsec) {
    return checked_.cached->index;
  }
  const Stamp stamp = stampOf(dirFd);
  Cached& cached = cache_[{stamp.dev, stamp.ino}];
  if (!(cached.stamp == stamp && !cached.unsettled)) {
    readDirectory(dirFd, cached.index);
    cached.stamp = stamp;
    cached.unsettled = !(stamp.changed < now);
  }
  // An unsettled index is read again at the next query, whatever the record.
  if (every == CheckEvery::record && !cached.unsettled) {
    checked_ = Checked{dirFd, &cached, now.tv_sec, now.tv_nsec};
  } else if (checked_.fd == dirFd) {
    checked_.cached = nullptr;
  }
  return cached.index;
}

std::pair<dev_t, ino_t> DirectoryIndexes::restamp(int dirFd) {
  const Stamp stamp = stampOf(dirFd);
  Cached& cached = cache_[{stamp.dev, stamp.ino}];
  cached.stamp = stamp;
  cached.unsettled = false;
  return {stamp.dev, stamp.ino};
}

void DirectoryIndexes::readDirectory(int dirFd, DirectoryIndex& index) {
  // A descriptor of its own, so that reading never moves dirFd's position.
  const int readFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readFd < 0) failWithErrno(errno);
  DIR* dir = ::fdopendir(readFd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(readFd);
    failWithErrno(error);
  }
  index.clear();
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view hostName = entry->d_name;
    const std::optional<std::string> dosName = dosNameOf(hostName);
    if (!dosName) continue;
    std::optional<EntryKind> kind = kindOf(entry->d_type);
    if (!kind) {
      struct stat st;
      if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      kind = kindOf(st.st_mode);
    }
    index.add(*dosName, HostEntry{std::string(hostName), *kind, entry->d_ino});
  }
  ::closedir(dir);
  if (error != 0) {
    index.clear();
    failWithErrno(error);
  }
}

}  // namespace volra::linux_host

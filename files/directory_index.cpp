#include "files/directory_index.h"

#include <algorithm>
#include <vector>

#include "dos/dos_name.h"
#include "files/no_replace_rename.h"
#include "text/byte_scan.h"
#include "text/run_stop.h"
#include "text/sjis_text.h"

namespace volra::files {
namespace {

// A function object, so that the table's searches inline it.
constexpr auto isRegular = [](const HostEntry& entry) { return entry.kind == EntryKind::regular; };

bool isAscii(std::string_view text) { return byte_scan::findHigh(text, 0) == text.size(); }

// True when the host name (UTF-8) holds a letter whose upper case is an
// ASCII letter (dotless i, long s), so that a file system that folds case
// by Unicode's rules (NTFS, exFAT, FAT's long names) may take it for an
// ASCII name.
bool foldsOntoAscii(std::string_view hostName) {
  return !isAscii(hostName) &&
         (hostName.find("\xC4\xB1") != std::string_view::npos || hostName.find("\xC5\xBF") != std::string_view::npos);
}

// Collects a listing into an index, converting names in one buffer.
class IndexSink final : public ListingSink {
 public:
  IndexSink(HostFiles& host, HostDirectory& directory, NameTable<HostEntry>& table)
      : host_(host), reserves_(host.reservesNames()), directory_(directory), table_(table) {}

  void entry(const ListedEntry& listed) override {
    // Nearly every name is plain: its DOS name is made without allocating.
    const dos::ShortName plain = dos::plainStoredShortName(listed.hostName);
    std::optional<std::string> other;
    if (plain.size == 0 && foldsOntoAscii(listed.hostName)) foldsOntoAscii_ = true;
    if (plain.size != 0) {
      if (reserves_ && host_.reservesName(plain.view())) return;
    } else if (!(other = dosNameOf(host_, listed.hostName))) {
      return;
    }
    const std::string_view dosName = plain.size != 0 ? plain.view() : std::string_view(*other);
    EntryKind kind = listed.kind;
    if (!listed.kindKnown) {
      const std::optional<EntryStatus> status = directory_.status(std::string(listed.hostName));
      if (!status) return;  // gone meanwhile
      kind = status->kind;
    }
    table_.add(dosName, HostEntry{std::string(listed.hostName), kind, listed.listedFile, listed.listedSize});
  }

 private:
  HostFiles& host_;
  const bool reserves_;
  HostDirectory& directory_;
  NameTable<HostEntry>& table_;

 public:
  bool foldsOntoAscii_ = false;
};

}  // namespace

std::optional<std::string> dosNameOf(HostFiles& host, std::string_view hostName) {
  std::optional<std::string> dosName;
  if (const dos::ShortName plain = dos::plainStoredShortName(hostName); plain.size != 0) {
    dosName = std::string(plain.view());
  } else {
    // ASCII is its own Shift-JIS, byte for byte: longer than a stored name,
    // it can be none (most long names are such).
    if (hostName.size() > dos::kMaxStoredNameBytes && isAscii(hostName)) return std::nullopt;
    if (dos::isPlainText(hostName)) return std::nullopt;  // "a.b.c", say: invisible
    if (hostName == "." || hostName == "..") return std::nullopt;
    std::string sjis;
    if (!host.toSjis(hostName, sjis)) return std::nullopt;
    SjisText upper = toUpper(SjisText(std::move(sjis)));
    if (!dos::isStoredName(upper.view())) return std::nullopt;
    dosName = upper.bytes();
  }
  if (host.reservesNames() && host.reservesName(*dosName)) return std::nullopt;
  return dosName;
}

bool eitherMayBePlaceholder(const HostEntry& a, const HostEntry& b) {
  const auto mayBe = [](const HostEntry& entry, const HostEntry& source) {
    return entry.listedSize == kSizeNotListed || entry.listedSize == 0 ||
           entry.listedSize == placeholderMark(source.hostName).size();
  };
  return mayBe(a, b) || mayBe(b, a);
}

void DirectoryIndex::read(HostFiles& host, HostDirectory& directory, std::int64_t sizeHint) {
  byName_.clear();
  sharedFiles_.clear();
  // Room for the entries at once, as many as a directory of this size
  // usually holds (24 bytes or more an entry of an 8.3 name on ext4, XFS,
  // Btrfs and tmpfs); more entries only make the array grow.
  byName_.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(sizeHint / 24, 0, std::int64_t{1} << 20)));
  IndexSink sink(host, directory, byName_);
  try {
    directory.list(sink);
  } catch (const RunFailure&) {
    byName_.clear();
    throw;
  }
  foldsOntoAscii_ = sink.foldsOntoAscii_;
  finishReading();
}

const HostEntry* DirectoryIndex::regularEntry(std::string_view dosName) const {
  return byName_.smallest(dosName, isRegular,
                          [](const HostEntry& entry) -> const std::string& { return entry.hostName; });
}

std::string DirectoryIndex::firstRegularMatching(std::string_view pattern) const {
  return byName_.firstMatching(pattern, isRegular);
}

void DirectoryIndex::finishReading() {
  // Each file number into a table of twice the entries' room (open
  // addressing); one met again is shared.  Number 0 is no number.
  std::size_t size = 16;
  while (size < byName_.size() * 2) size *= 2;
  std::vector<std::uint64_t> seen(size, 0);
  byName_.forEachEntry([&](std::string_view, const HostEntry& entry) {
    const std::uint64_t file = entry.listedFile;
    if (file == 0) return;
    std::size_t i = static_cast<std::size_t>((file * 0x9e3779b97f4a7c15ULL) >> 32) & (size - 1);
    for (; seen[i] != 0; i = (i + 1) & (size - 1)) {
      if (seen[i] == file) {
        sharedFiles_.insert(file);
        return;
      }
    }
    seen[i] = file;
  });
}

void DirectoryIndex::addOwn(std::string_view dosName, HostEntry entry, bool linkedHere) {
  if (linkedHere) sharedFiles_.insert(entry.listedFile);
  byName_.add(dosName, std::move(entry));
}

void DirectoryIndex::renameOwn(std::string_view dosName, const std::string& hostName, std::string_view newDosName,
                               const std::string& newHostName) {
  // The entry moves to its new name in place, its file number kept.
  byName_.rename(
      dosName, [&](const HostEntry& entry) { return entry.hostName == hostName; }, newDosName,
      [&](HostEntry& entry) { entry.hostName = newHostName; });
}

void DirectoryIndex::noticeAdded(HostFiles& host, HostDirectory& directory, const std::string& hostName) {
  if (foldsOntoAscii(hostName)) foldsOntoAscii_ = true;
  const std::optional<std::string> dosName = dosNameOf(host, hostName);
  if (!dosName) return;
  remove(*dosName, hostName);
  const std::optional<EntryStatus> status = directory.status(hostName);
  if (!status) return;
  // Whether another entry lists the number is not asked: a file of more
  // than one name counts as shared, and its second name is looked for by
  // status; a file of one name has none.
  addOwn(*dosName, HostEntry{hostName, status->kind, status->identity.file}, status->links > 1);
}

void DirectoryIndex::noticeRemoved(HostFiles& host, const std::string& hostName) {
  if (const std::optional<std::string> dosName = dosNameOf(host, hostName)) remove(*dosName, hostName);
}

void DirectoryIndex::remove(std::string_view dosName, const std::string& hostName) {
  std::uint64_t file = 0;
  byName_.forEach(dosName, [&](const HostEntry& entry) {
    if (entry.hostName == hostName) file = entry.listedFile;
  });
  byName_.remove(dosName, [&](const HostEntry& entry) { return entry.hostName == hostName; });
  // A number that one entry at most lists now is shared no more.  Counted
  // only for a file that had a second name here, which is rare.
  if (file == 0 || !mayShareFile(file)) return;
  std::size_t listed = 0;
  byName_.forEachEntry([&](std::string_view, const HostEntry& entry) { listed += entry.listedFile == file ? 1 : 0; });
  if (listed < 2) sharedFiles_.erase(file);
}

}  // namespace volra::files

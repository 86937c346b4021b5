/*
 * Keeps one listing per directory, found by volume and file number, so different paths to the same
 * directory share it. A query stamps the open handle with its identity and times, and the listing
 * is used as it stands only if that stamp equals the stored one and the listing is settled;
 * otherwise the directory is read anew. After a rename of its own the program edits the index and
 * then calls restamp, which spares the next query that reading.
 */
#include "platform/windows/windows_directory_index.h"

#include "dos/dos_name.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_names.h"

namespace volra::windows_host {
namespace {

std::int64_t ticksOf(LARGE_INTEGER time) { return time.QuadPart; }

// Joins the halves into the same 100-nanosecond count that the LARGE_INTEGER times hold, so the
// two can be compared: high 1 and low 2 give 4294967298.
std::int64_t ticksOf(FILETIME time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// Closes a directory search when it goes.
struct SearchHandle {
  HANDLE handle;
  ~SearchHandle() {
    if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
  }
};

// A function object, so that the table's searches inline it.
constexpr auto isRegular = [](const HostEntry& entry) { return entry.kind == EntryKind::regular; };

}  // namespace

const HostEntry* DirectoryIndex::regularEntry(std::string_view dosName) const {
  return byName_.smallest(dosName, isRegular,
                          [](const HostEntry& entry) -> const std::wstring& { return entry.hostName; });
}

std::string DirectoryIndex::firstRegularMatching(std::string_view pattern) const {
  return byName_.firstMatching(pattern, isRegular);
}

void DirectoryIndex::remove(std::string_view dosName, const std::wstring& hostName) {
  // The DOS name alone may stand for several host entries where case matters, so the host name
  // picks the one to drop.
  byName_.remove(dosName, [&](const HostEntry& entry) { return entry.hostName == hostName; });
}

DirectoryIndexes::Stamp DirectoryIndexes::stampOf(HANDLE directory) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO times;
  if (!::GetFileInformationByHandle(directory, &info) ||
      !::GetFileInformationByHandleEx(directory, FileBasicInfo, &times, sizeof times)) {
    failWithLastError();
  }
  const std::uint64_t file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return Stamp{Identity{info.dwVolumeSerialNumber, file}, ticksOf(times.LastWriteTime), ticksOf(times.ChangeTime)};
}

DirectoryIndex& DirectoryIndexes::current(const std::wstring& path, HANDLE directory) {
  // Taken before the times: a change made after this moment carries a time
  // no earlier than it (the file system stamps changes with this clock).
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const Stamp stamp = stampOf(directory);
  Cached& cached = cache_[stamp.identity];
  if (cached.stamp == stamp && !cached.unsettled) return cached.index;
  readDirectory(path, cached.index);
  // Stored only after the reading succeeded: a failed one throws before this, and the old stamp
  // makes the next query read again.
  cached.stamp = stamp;
  // With now at 1000, a directory last changed at 990 is settled, as any later change is stamped
  // 1000 or more. One changed at 1000 is not: another change could still be stamped 1000 and go
  // unnoticed.
  cached.unsettled = !(stamp.changed < ticksOf(now) && stamp.lastWrite < ticksOf(now));
  return cached.index;
}

void DirectoryIndexes::restamp(HANDLE directory) {
  const Stamp stamp = stampOf(directory);
  // The directory must have been read through current() before. For an unknown identity this makes
  // an empty index, which the next query would take as up to date.
  Cached& cached = cache_[stamp.identity];
  cached.stamp = stamp;
  cached.unsettled = false;
}

void DirectoryIndexes::readDirectory(const std::wstring& path, DirectoryIndex& index) {
  index.clear();
  WIN32_FIND_DATAW data;
  const SearchHandle search{::FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                               nullptr, FIND_FIRST_EX_LARGE_FETCH)};
  if (search.handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;  // not even "." and "..": the root of a drive
    failWithError(error);
  }
  do {
    const std::optional<std::string> dosName = dosNameOf(data.cFileName);
    // A host name without a DOS form is left out, so the program cannot find it.
    if (!dosName) continue;
    index.add(*dosName, HostEntry{data.cFileName, kindOf(data.dwFileAttributes, data.dwReserved0)});
  } while (::FindNextFileW(search.handle, &data));
  // FindNextFileW returns false both at the end and on failure, and only the error code tells them
  // apart. A listing cut short is emptied rather than kept in part.
  const DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES) {
    index.clear();
    failWithError(error);
  }
}

}  // namespace volra::windows_host

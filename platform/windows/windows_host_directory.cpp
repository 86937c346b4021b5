#include "platform/windows/windows_host_directory.h"

#include <vector>

#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_host_file.h"
#include "text/run_stop.h"

namespace volra::windows_host {
namespace {

using files::EntryKind;
using files::MoveOutcome;

// The listing is asked for in blocks of this many bytes.
constexpr DWORD kListingBlock = 64 * 1024;

std::uint64_t joined(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

bool isMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY;
}

bool isTaken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

// The errors of a file system that has no listing over a handle.
bool offersNoListing(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
}

// The UTF-16 of a UTF-8 host name; nothing when it is no UTF-8.  An ASCII
// name, as most are, is widened without the converter.
std::optional<std::wstring> wideOf(std::string_view utf8) {
  if (isAscii(utf8)) return std::wstring(utf8.begin(), utf8.end());
  return utf8ToWide(utf8);
}

bool isDotOrDotDot(std::wstring_view name) { return name == L"." || name == L".."; }

// Closes a directory search when it goes.
struct SearchHandle {
  HANDLE handle;
  ~SearchHandle() {
    if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
  }
};

}  // namespace

std::wstring literalPath(const std::wstring& path) {
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) failWithLastError();
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) failWithLastError();
  full.resize(length);
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

UniqueHandle openDirectoryHandle(const std::wstring& path) {
  // Shared for reading and writing only: nobody can rename or remove it
  // while it is held.
  return UniqueHandle(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

void listByName(const std::wstring& path, files::ListingSink& sink) {
  WIN32_FIND_DATAW data;
  const SearchHandle search{::FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                               nullptr, FIND_FIRST_EX_LARGE_FETCH)};
  if (search.handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;  // not even "." and "..": the root of a drive
    failWithError(error);
  }
  std::string name;
  do {
    if (isDotOrDotDot(data.cFileName) || !systemNameToUtf8(data.cFileName, name)) continue;
    const DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
    sink.entry(files::ListedEntry{name, kindOf(data.dwFileAttributes, tag), true, 0,
                                  joined(data.nFileSizeHigh, data.nFileSizeLow)});
  } while (::FindNextFileW(search.handle, &data));
  const DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES) failWithError(error);
}

void WindowsHostDirectory::list(files::ListingSink& sink) {
  if (!listsByName_ && listByHandle(sink)) return;
  listsByName_ = true;
  listByName(path_, sink);
}

bool WindowsHostDirectory::listByHandle(files::ListingSink& sink) {
  // A handle of its own for each listing: wine keeps what a handle listed
  // first, and a listing started again over the same handle gives it again.
  const UniqueHandle listing(::ReOpenFile(directory_.get(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!listing.valid()) failWithLastError();
  // Of 64-bit words, so that the entries are aligned as they must be.
  std::vector<std::uint64_t> block(kListingBlock / sizeof(std::uint64_t));
  std::string name;
  FILE_INFO_BY_HANDLE_CLASS asked = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(listing.get(), asked, block.data(), kListingBlock)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_NO_MORE_FILES || (asked == FileIdBothDirectoryRestartInfo && error == ERROR_FILE_NOT_FOUND)) {
        return true;
      }
      if (asked == FileIdBothDirectoryRestartInfo && offersNoListing(error)) return false;
      failWithError(error);
    }
    asked = FileIdBothDirectoryInfo;
    const auto* at = reinterpret_cast<const unsigned char*>(block.data());
    for (;;) {
      const auto& entry = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring_view wide(entry.FileName, entry.FileNameLength / sizeof(wchar_t));
      if (!isDotOrDotDot(wide) && systemNameToUtf8(wide, name)) {
        // A reparse point's tag stands where the size of extended attributes
        // would.
        const DWORD tag = (entry.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? entry.EaSize : 0;
        sink.entry(files::ListedEntry{name, kindOf(entry.FileAttributes, tag), true,
                                      static_cast<std::uint64_t>(entry.FileId.QuadPart),
                                      static_cast<std::uint64_t>(entry.EndOfFile.QuadPart)});
      }
      if (entry.NextEntryOffset == 0) break;
      at += entry.NextEntryOffset;
    }
  }
}

files::ChangeStamp WindowsHostDirectory::stamp() {
  if (!identity_) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(directory_.get(), &info)) failWithLastError();
    identity_ = files::FileIdentity{info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow)};
  }
  FILE_BASIC_INFO times;
  if (!::GetFileInformationByHandleEx(directory_.get(), FileBasicInfo, &times, sizeof times)) failWithLastError();
  return files::ChangeStamp{*identity_, 0, times.LastWriteTime.QuadPart, times.ChangeTime.QuadPart};
}

std::wstring WindowsHostDirectory::pathOf(std::string_view hostName) const {
  const std::optional<std::wstring> wide = wideOf(hostName);
  if (!wide) throw RunFailure{"Bad file name"};
  return path_ + L"\\" + *wide;
}

files::HostDirectory::Child WindowsHostDirectory::openDirectory(const std::string& hostName) {
  const std::optional<std::wstring> wide = wideOf(hostName);
  if (!wide) return Child{};  // no such name on the system
  std::wstring path = path_ + L"\\" + *wide;
  UniqueHandle handle = openDirectoryHandle(path);
  if (!handle.valid()) {
    const DWORD error = ::GetLastError();
    if (isMissing(error)) return Child{};
    failWithError(error);
  }
  // What was opened, not what was listed, decides: a link put in the
  // directory's place meanwhile, or a file, is no way down.
  FILE_ATTRIBUTE_TAG_INFO opened{};
  if (!::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &opened, sizeof opened)) {
    failWithLastError();
  }
  const EntryKind kind = kindOf(opened.FileAttributes, opened.ReparseTag);
  if (kind == EntryKind::link) return Child{nullptr, true};
  if (kind != EntryKind::directory) return Child{};
  return Child{std::make_unique<WindowsHostDirectory>(std::move(handle), std::move(path)), false};
}

std::optional<files::EntryStatus> WindowsHostDirectory::status(const std::string& hostName) {
  const std::optional<std::wstring> wide = wideOf(hostName);
  if (!wide) return std::nullopt;
  const UniqueHandle entry(::CreateFileW((path_ + L"\\" + *wide).c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry.valid()) {
    const DWORD error = ::GetLastError();
    if (isMissing(error)) return std::nullopt;
    failWithError(error);
  }
  return diskFileStatusOf(entry.get(), KindRule::entry);
}

MoveOutcome WindowsHostDirectory::renameNoReplace(const std::string& from, HostDirectory& toDirectory,
                                                  const std::string& to) {
  const std::wstring toPath = static_cast<WindowsHostDirectory&>(toDirectory).pathOf(to);
  // No MOVEFILE_REPLACE_EXISTING: the system refuses a taken name; no
  // MOVEFILE_COPY_ALLOWED: a move to another volume fails.
  if (::MoveFileExW(pathOf(from).c_str(), toPath.c_str(), 0)) return MoveOutcome::done;
  const DWORD error = ::GetLastError();
  if (isTaken(error)) return MoveOutcome::taken;
  if (error == ERROR_FILE_NOT_FOUND) return MoveOutcome::missing;
  failWithError(error);
}

MoveOutcome WindowsHostDirectory::link(const std::string& from, HostDirectory& toDirectory, const std::string& to) {
  const std::wstring toPath = static_cast<WindowsHostDirectory&>(toDirectory).pathOf(to);
  if (::CreateHardLinkW(toPath.c_str(), pathOf(from).c_str(), nullptr)) return MoveOutcome::done;
  const DWORD error = ::GetLastError();
  if (isTaken(error)) return MoveOutcome::taken;
  if (error == ERROR_FILE_NOT_FOUND) return MoveOutcome::missing;
  // FAT and exFAT have no hard links; a file with the most links a file
  // system allows can take no more, but another file can.
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) return MoveOutcome::unsupported;
  if (error == ERROR_TOO_MANY_LINKS) return MoveOutcome::refused;
  failWithError(error);
}

MoveOutcome WindowsHostDirectory::createExclusive(const std::string& hostName, std::string_view contents) {
  const std::wstring path = pathOf(hostName);
  UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    if (isTaken(error)) return MoveOutcome::taken;
    failWithError(error);
  }
  DWORD written = 0;
  const bool wrote = ::WriteFile(file.get(), contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
  if (wrote && written == contents.size()) return MoveOutcome::done;
  // A write that takes less than all of a few bytes: the disk is full.
  const DWORD error = wrote ? ERROR_DISK_FULL : ::GetLastError();
  file.reset();
  ::DeleteFileW(path.c_str());
  failWithError(error);
}

void WindowsHostDirectory::renameReplacing(const std::string& from, HostDirectory& toDirectory, const std::string& to) {
  const std::wstring toPath = static_cast<WindowsHostDirectory&>(toDirectory).pathOf(to);
  if (!::MoveFileExW(pathOf(from).c_str(), toPath.c_str(), MOVEFILE_REPLACE_EXISTING)) failWithLastError();
}

void WindowsHostDirectory::remove(const std::string& hostName) {
  if (!::DeleteFileW(pathOf(hostName).c_str())) failWithLastError();
}

std::unique_ptr<files::HostFile> WindowsHostDirectory::openFile(const std::string& hostName, files::FileOpening how) {
  const bool writing = how != files::FileOpening::read;
  const DWORD access = writing ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD disposition = how == files::FileOpening::createNew ? CREATE_NEW : OPEN_EXISTING;
  UniqueHandle file(::CreateFileW(pathOf(hostName).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) failWithLastError();
  return std::make_unique<WindowsHostFile>(std::move(file), writing, KindRule::entry);
}

}  // namespace volra::windows_host

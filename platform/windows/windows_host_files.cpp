/*
 * Opens the current directory and the paths a user names through the Unicode file API, and
 * converts names between UTF-8 and code page 932. A user's path first passes fromCurrentDirectory,
 * which makes it UTF-16 and sets a relative one under directory_; pathStatus answers nothing when
 * a step fails, while openPath ends with a failure. The directory and file objects handed out own
 * their handles, so what they hold stays open as long as they live.
 */
#include "platform/windows/windows_host_files.h"

#include <windows.h>

#include "platform/windows/windows_change_notices.h"
#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_host_directory.h"
#include "platform/windows/windows_host_file.h"
#include "platform/windows/windows_names.h"
#include "platform/windows/windows_stop.h"
#include "text/run_stop.h"

namespace volra {
namespace {

using windows_host::KindRule;
using windows_host::UniqueHandle;

// A leading separator or a drive letter counts, so "\\server\share" and "C:name" go to the system
// as typed.
bool isAbsolute(const std::wstring& path) {
  return path.starts_with(L"\\") || path.starts_with(L"/") || (path.size() >= 2 && path[1] == L':');
}

// The high half is widened to 64 bits before the shift; a shift by 32 within a DWORD would be
// undefined.
files::HostTime timeOf(FILETIME time) {
  return static_cast<files::HostTime>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

std::unique_ptr<files::HostDirectory> WindowsHostFiles::openCurrentDirectory() {
  std::wstring path = windows_host::literalPath(directory_);
  // Names are joined to the path with a separator of their own; a drive's
  // root keeps it for the opening, "\\?\C:" alone being the volume.
  if (path.back() == L'\\') path.pop_back();
  UniqueHandle directory = windows_host::openDirectoryHandle(path.back() == L':' ? path + L"\\" : path);
  if (!directory.valid()) {
    const DWORD error = ::GetLastError();
    // The last of the three is the error for a path that names something other than a directory.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY) {
      throw RunFailure{"Path not found"};
    }
    windows_host::failWithError(error);
  }
  return std::make_unique<windows_host::WindowsHostDirectory>(std::move(directory), std::move(path));
}

std::optional<std::wstring> WindowsHostFiles::fromCurrentDirectory(const std::string& hostPath) const {
  const std::optional<std::wstring> path = windows_host::utf8ToWide(hostPath);
  if (!path || path->empty()) return std::nullopt;
  // With the default directory, "sub\t.txt" becomes ".\sub\t.txt".
  return isAbsolute(*path) ? *path : directory_ + L"\\" + *path;
}

// Asks for the attributes alone and shares everything, so that a file in use elsewhere can still
// be asked about; backup semantics let a directory open too.
std::optional<files::EntryStatus> WindowsHostFiles::pathStatus(const std::string& hostPath) {
  const std::optional<std::wstring> path = fromCurrentDirectory(hostPath);
  if (!path) return std::nullopt;
  // Links are followed: the user named the file.
  const UniqueHandle file(::CreateFileW(path->c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  try {
    return windows_host::statusOf(file.get(), KindRule::path);
  } catch (const RunFailure&) {
    return std::nullopt;  // opened, but the system cannot say what it is
  }
}

std::unique_ptr<files::HostFile> WindowsHostFiles::openPath(const std::string& hostPath) {
  const std::optional<std::wstring> path = fromCurrentDirectory(hostPath);
  if (!path) throw RunFailure{"Bad file name"};
  // Others may go on writing to the table; nobody may rename or remove it
  // while it is read.
  UniqueHandle file(::CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // Must come straight after the opening, before another system call can replace the error.
  if (!file.valid()) windows_host::failWithLastError();
  // Opened for reading only, hence false. A directory or a device opens here as well; the caller
  // learns that from status.
  return std::make_unique<windows_host::WindowsHostFile>(std::move(file), false, KindRule::path);
}

bool WindowsHostFiles::toSjis(std::string_view hostName, std::string& sjis) {
  if (windows_host::isAscii(hostName)) {
    sjis.assign(hostName);
    return true;
  }
  // On failure sjis keeps what it held.
  std::optional<std::string> converted = windows_host::utf8ToCp932(hostName);
  if (!converted) return false;
  sjis = std::move(*converted);
  return true;
}

std::optional<std::string> WindowsHostFiles::fromSjis(std::string_view sjis) {
  if (windows_host::isAscii(sjis)) return std::string(sjis);
  return windows_host::cp932ToUtf8(sjis);
}

std::optional<std::string> WindowsHostFiles::utf8ToSjis(std::string_view utf8) {
  return windows_host::utf8ToCp932(utf8);
}

bool WindowsHostFiles::reservesName(std::string_view component) { return windows_host::isDeviceName(component); }

std::unique_ptr<files::ChangeNotices> WindowsHostFiles::changeNotices() {
  return windows_host::windowsChangeNotices(&windows_host::WindowsHostDirectory::handleOf);
}

files::HostTime WindowsHostFiles::coarseNow() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return timeOf(now);
}

files::HostTime WindowsHostFiles::fineNow() {
  FILETIME now;
  ::GetSystemTimePreciseAsFileTime(&now);
  return timeOf(now);
}

void WindowsHostFiles::safePoint() { windows_host::stopIfRequested(); }

}  // namespace volra

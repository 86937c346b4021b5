#include "platform/windows/windows_directory_walk.h"

#include "dos/dos_name.h"
#include "platform/windows/windows_errors.h"
#include "text/run_stop.h"

namespace volra::windows_host {
namespace {

[[noreturn]] void pathNotFound() { throw RunFailure{"Path not found"}; }

// Opens the directory at path without following a reparse point.  It is
// opened for listing and shared for reading and writing only, so that
// nobody can rename or remove it while it is held.
UniqueHandle openDirectory(const std::wstring& path) {
  return UniqueHandle(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool isMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY;
}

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

std::optional<Directory> DirectoryWalk::find(const std::vector<std::string>& names) {
  return walk(names, WhenMissing::giveNothing);
}

Directory DirectoryWalk::require(const std::vector<std::string>& names) {
  return std::move(*walk(names, WhenMissing::fail));
}

void DirectoryWalk::openRoot() {
  if (rootHandle_.valid()) return;
  rootPath_ = literalPath(root_);
  // Names are joined to the path with a separator of their own; a drive's
  // root keeps it for the opening, "\\?\C:" alone being the volume.
  if (rootPath_.back() == L'\\') rootPath_.pop_back();
  UniqueHandle handle = openDirectory(rootPath_.back() == L':' ? rootPath_ + L"\\" : rootPath_);
  if (!handle.valid()) {
    const DWORD error = ::GetLastError();
    if (isMissing(error)) pathNotFound();
    failWithError(error);
  }
  rootHandle_ = std::move(handle);
}

std::optional<Directory> DirectoryWalk::walk(const std::vector<std::string>& names, WhenMissing whenMissing) {
  openRoot();
  Directory current{rootPath_, rootHandle_.get(), {}};
  for (const std::string& name : names) {
    auto missing = [&]() -> std::optional<Directory> {
      if (whenMissing == WhenMissing::fail) pathNotFound();
      return std::nullopt;
    };
    if (dos::hasWildcards(name)) return missing();
    const DirectoryIndex& index = indexes_.current(current.path, current.handle);
    if (!index.holds(name)) return missing();
    std::wstring host;
    bool link = false;
    index.forEach(name, [&](const HostEntry& entry) {
      if (entry.kind == EntryKind::directory && (host.empty() || entry.hostName < host)) host = entry.hostName;
      link = link || entry.kind == EntryKind::link;
    });
    if (link) pathNotFound();
    if (host.empty()) return missing();
    const std::wstring path = current.path + L"\\" + host;
    UniqueHandle handle = openDirectory(path);
    if (!handle.valid()) {
      const DWORD error = ::GetLastError();
      if (isMissing(error)) return missing();  // changed meanwhile
      failWithError(error);
    }
    // What was opened, not what was listed, decides: a link put in the
    // directory's place meanwhile, or a file, is no way down.
    FILE_ATTRIBUTE_TAG_INFO opened{};
    if (!::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &opened, sizeof opened)) {
      failWithLastError();
    }
    const EntryKind kind = kindOf(opened.FileAttributes, opened.ReparseTag);
    if (kind == EntryKind::link) pathNotFound();
    if (kind != EntryKind::directory) return missing();
    current.path = path;
    current.handle = handle.get();
    current.held.push_back(std::move(handle));
  }
  return current;
}

}  // namespace volra::windows_host

/*
 * Follows DOS components down from the root directory, looking each one up in its parent's index,
 * opening the host directory found and checking what was really opened before going on. find and
 * require share this walk and differ only in whether a missing component gives nothing or fails. A
 * link fails in both.
 */
#include "platform/windows/windows_directory_walk.h"

#include "dos/dos_name.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_host_directory.h"
#include "text/run_stop.h"

namespace volra::windows_host {
namespace {

[[noreturn]] void pathNotFound() { throw RunFailure{"Path not found"}; }

// ERROR_DIRECTORY means the name is there but is no directory. Other errors, such as a denied
// access, are reported as they are.
bool isMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY;
}

}  // namespace

std::optional<Directory> DirectoryWalk::find(const std::vector<std::string>& names) {
  return walk(names, WhenMissing::giveNothing);
}

Directory DirectoryWalk::require(const std::vector<std::string>& names) {
  // The result can be taken unchecked: with WhenMissing::fail, each place that would return
  // nothing throws instead.
  return std::move(*walk(names, WhenMissing::fail));
}

void DirectoryWalk::openRoot() {
  // rootHandle_ is set only on success, so a failed opening is tried again at the next walk.
  if (rootHandle_.valid()) return;
  rootPath_ = literalPath(root_);
  // Names are joined to the path with a separator of their own; a drive's
  // root keeps it for the opening, "\\?\C:" alone being the volume.
  if (rootPath_.back() == L'\\') rootPath_.pop_back();
  UniqueHandle handle = openDirectoryHandle(rootPath_.back() == L':' ? rootPath_ + L"\\" : rootPath_);
  if (!handle.valid()) {
    const DWORD error = ::GetLastError();
    if (isMissing(error)) pathNotFound();
    failWithError(error);
  }
  rootHandle_ = std::move(handle);
}

std::optional<Directory> DirectoryWalk::walk(const std::vector<std::string>& names, WhenMissing whenMissing) {
  openRoot();
  // The root's handle is borrowed from this object and is not in held, so the result must not
  // outlive the DirectoryWalk. With no names, this is the result.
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
      // Of several directories with one DOS name the smallest host name wins, whatever the listing
      // order: "SUB" before "sub".
      if (entry.kind == EntryKind::directory && (host.empty() || entry.hostName < host)) host = entry.hostName;
      link = link || entry.kind == EntryKind::link;
    });
    // Tested before host, so a link fails even for find, and even when a real directory shares its
    // DOS name. A name held only by files leaves host empty and counts as missing.
    if (link) pathNotFound();
    if (host.empty()) return missing();
    const std::wstring path = current.path + L"\\" + host;
    UniqueHandle handle = openDirectoryHandle(path);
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
    // Taken before the move below empties handle; held then keeps it open for the next round and
    // for the caller.
    current.handle = handle.get();
    current.held.push_back(std::move(handle));
  }
  return current;
}

}  // namespace volra::windows_host

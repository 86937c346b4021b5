#pragma once
// An open directory of the DOS file view (files/host_files.h) over the
// Windows file API.  Windows side of the platform.
//
// - The directory is held open for listing and shared for reading and
//   writing only: nobody can rename or remove it, or put a link in its place,
//   while the view holds it.  Its children are opened the same way, never
//   through a reparse point.
// - Names are UTF-8 here and UTF-16 on the system; paths are literal ("\\?\"),
//   so a name is taken as it stands, trailing dots and spaces and device
//   names included.  A listing gives each entry's own name, never its short
//   alias ("LONGFI~1.TXT"), and leaves out an entry whose name is no valid
//   UTF-16.
// - A listing is read in blocks (FileIdBothDirectoryInfo) over a handle
//   reopened from the one held, never by path, which give each entry's file
//   number, its size and, for a reparse point, its tag; a file system that
//   offers no such listing is read by name instead (listByName), without
//   file numbers.
// - Times are those of the system's FILETIME: 100-ns units since 1601.

#include <optional>
#include <string>

#include "files/host_files.h"
#include "platform/windows/windows_handle.h"

namespace volra::windows_host {

// The full path of path in the form that takes every name literally:
// "\\?\C:\DIR" for "C:\DIR", "\\?\UNC\SERVER\SHARE" for "\\SERVER\SHARE".
// Fails (RunFailure) when the system cannot complete it.
[[nodiscard]] std::wstring literalPath(const std::wstring& path);

// Opens the directory at path (literal) for listing, as the view holds its
// directories, without following a reparse point; an invalid handle, with
// the error in GetLastError, when it cannot.
[[nodiscard]] UniqueHandle openDirectoryHandle(const std::wstring& path);

// Lists the directory at path (literal) through FindFirstFileExW, for a file
// system that offers no listing over a handle: as list does, with
// listedFile 0.
void listByName(const std::wstring& path, files::ListingSink& sink);

class WindowsHostDirectory final : public files::HostDirectory {
 public:
  // directory: the directory at path (literal, without a separator at its
  // end), opened by openDirectoryHandle.
  WindowsHostDirectory(UniqueHandle directory, std::wstring path)
      : directory_(std::move(directory)), path_(std::move(path)) {}

  void list(files::ListingSink& sink) override;
  // One status call: the identity is read once, at the first stamp, and the
  // size is 0.
  files::ChangeStamp stamp() override;
  Child openDirectory(const std::string& hostName) override;
  std::optional<files::EntryStatus> status(const std::string& hostName) override;
  // The system's taken names include other files' short aliases.  A rename
  // to another volume fails with "Rename across disks".
  files::MoveOutcome renameNoReplace(const std::string& from, HostDirectory& toDirectory,
                                     const std::string& to) override;
  files::MoveOutcome link(const std::string& from, HostDirectory& toDirectory, const std::string& to) override;
  // Shared with nobody while it is written, and closed again before it
  // returns, so that the rename may replace it.
  files::MoveOutcome createExclusive(const std::string& hostName, std::string_view contents) override;
  void renameReplacing(const std::string& from, HostDirectory& toDirectory, const std::string& to) override;
  void remove(const std::string& hostName) override;
  // The log (append, createNew) is shared for reading and writing, so others
  // may read it and append to it; the table (read) is shared the same way.
  // Nobody may rename or remove either while it is open.
  std::unique_ptr<files::HostFile> openFile(const std::string& hostName, files::FileOpening how) override;
  // A Windows directory has nothing to bring to the device.
  std::optional<std::string> sync() override { return std::nullopt; }

  // The handle held of directory, a directory of this host.
  [[nodiscard]] static HANDLE handleOf(files::HostDirectory& directory) {
    return static_cast<WindowsHostDirectory&>(directory).directory_.get();
  }

 private:
  // The literal path of the entry hostName; fails with "Bad file name" when
  // it is no UTF-8.
  [[nodiscard]] std::wstring pathOf(std::string_view hostName) const;
  // Lists by blocks over the handle; false when the file system offers no
  // such listing.
  bool listByHandle(files::ListingSink& sink);

  UniqueHandle directory_;
  std::wstring path_;
  std::optional<files::FileIdentity> identity_;
  bool listsByName_ = false;
};

}  // namespace volra::windows_host

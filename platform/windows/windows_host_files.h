#pragma once
// The file primitives of the DOS file view (files/host_files.h) on Windows,
// through the Unicode (W) file API.  Windows side of the platform.
//
// - Host names are UTF-8, the system's UTF-16 names converted; Shift-JIS is
//   code page 932, without "best fit" stand-ins (windows_charset.h).
// - The current directory is held open from openCurrentDirectory on, as its
//   sub-directories are (windows_host_directory.h): nobody can move it from
//   under the run.
// - A table named by a host path (relative to the current directory, or
//   absolute) is reached as the system finds it, links followed; a device
//   (CON, NUL) is no disk file.
// - The device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9 with any extension,
//   CONIN$, CONOUT$) name something outside any directory (windows_names.h).
// - The change notices come from ReadDirectoryChangesW
//   (windows_change_notices.h).
// - Both clocks and the change stamps count 100-ns units since 1601
//   (FILETIME); the coarse clock is the one the file systems stamp changes
//   with.  A stop request (windows_stop.h) is acted on at safePoint.

#include <string>

#include "files/host_files.h"

namespace volra {

class WindowsHostFiles final : public files::HostFiles {
 public:
  // directory: the host directory that stands for the current directory, the
  // root of the program's drive (relative or absolute).
  explicit WindowsHostFiles(std::wstring directory = L".") : directory_(std::move(directory)) {}

  std::unique_ptr<files::HostDirectory> openCurrentDirectory() override;
  std::optional<files::EntryStatus> pathStatus(const std::string& hostPath) override;
  // Fails with "Bad file name" for a path that is no UTF-8, and with the
  // system's error when it cannot be opened.
  std::unique_ptr<files::HostFile> openPath(const std::string& hostPath) override;

  bool toSjis(std::string_view hostName, std::string& sjis) override;
  std::optional<std::string> fromSjis(std::string_view sjis) override;
  std::optional<std::string> utf8ToSjis(std::string_view utf8) override;
  bool reservesName(std::string_view component) override;
  std::unique_ptr<files::ChangeNotices> changeNotices() override;

  files::HostTime coarseNow() override;
  files::HostTime fineNow() override;
  files::HostTime millisecond() const override { return 10'000; }
  void safePoint() override;

 private:
  // The system's path of a host path as the user typed it; nothing when it
  // is empty or no UTF-8.
  [[nodiscard]] std::optional<std::wstring> fromCurrentDirectory(const std::string& hostPath) const;

  std::wstring directory_;
};

}  // namespace volra

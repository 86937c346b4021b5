#pragma once
// An open file of the DOS file view (files/host_files.h): the error log or
// the table file, over a Windows handle.  Windows side of the platform.
//
// Reads and writes are synchronous; a write goes to the end of the file as it
// is at that moment, whoever else appends meanwhile.  Every failure ends the
// run with the DOS message of the Windows error (windows_errors.h).

#include <windows.h>

#include "files/host_files.h"
#include "platform/windows/windows_handle.h"

namespace volra::windows_host {

// The kind of an entry from its attributes and, for a reparse point, its tag.
// Hidden and system files (and devices) are "other"; a symbolic link, a
// junction or any other reparse point that names another place is a link.
[[nodiscard]] files::EntryKind kindOf(DWORD attributes, DWORD reparseTag);

// How the kind of an opened file is told.
enum class KindRule {
  entry,  // an entry of the DOS view: kindOf, links and hidden files as they are
  path,   // a file the user named by a host path, links followed: only a
          // directory or a device is anything but regular
};

// The status of the open file h, as rule tells its kind: a handle that is no
// disk file (a console, a pipe, NUL) is "other" with no identity.  Fails
// (RunFailure) when the system cannot say.
[[nodiscard]] files::EntryStatus statusOf(HANDLE h, KindRule rule);
// The same of h, a handle known to be a disk file's (opened by a literal
// path), without asking.
[[nodiscard]] files::EntryStatus diskFileStatusOf(HANDLE h, KindRule rule);

class WindowsHostFile final : public files::HostFile {
 public:
  // file: open for reading, and for writing too when writable; rule: how
  // status tells its kind.
  WindowsHostFile(UniqueHandle file, bool writable, KindRule rule)
      : file_(std::move(file)), writable_(writable), rule_(rule) {}

  files::EntryStatus status() override { return statusOf(file_.get(), rule_); }
  std::size_t read(char* buffer, std::size_t size) override;
  // The position stays where it was: the system moves it with every read, so
  // it is put back.
  std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override;
  // False for a file that is no disk file.
  bool seek(std::uint64_t offset) override;
  // A write the system takes nothing of ends the run with "Disk full".
  std::size_t append(std::string_view bytes) override;
  void truncate(std::uint64_t size) override;
  // Nothing to bring for a file opened for reading only.
  std::optional<std::string> sync() override;

 private:
  UniqueHandle file_;
  bool writable_;
  KindRule rule_;
};

}  // namespace volra::windows_host

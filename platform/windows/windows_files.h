#pragma once
// FileServices over a Windows directory: the DOS view of upper-case 8.3 names
// mapped onto the host's files through the Unicode (W) file API.
//
// - Host names are UTF-16 and the program's names Shift-JIS, converted by the
//   system's code page 932 (windows_charset.h).  A program name that does
//   not convert is refused ("Bad file name"); a host entry whose name does
//   not convert, or is no 8.3 name, or names a device, is invisible.  Only an
//   entry's own name counts, never its short alias ("LONGFI~1.TXT").  Names
//   are matched case-insensitively (ASCII and full-width letters).
// - Ordinary files are those that are neither directories, hidden or system
//   files, nor links (symbolic links and junctions).  Those never match
//   findFile, and a rename onto one ends with "File already exists".  A link
//   on the way to a sub-directory ends the run with "Path not found", like a
//   name that starts at the root, names a drive, climbs above the current
//   directory or names a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9 with any
//   extension, CONIN$, CONOUT$).
// - A rename (MoveFileExW, without MOVEFILE_REPLACE_EXISTING, on one volume
//   only) never replaces anything.  The open table file and error log cannot
//   be renamed (by identity, so a hard link of them neither).  Created names
//   are upper case.
// - Each logged line is written to the operating system before logLine
//   returns, in one piece (windows_error_log.h).  The table file is read in
//   blocks of 64 KiB by the table's line rules, a UTF-8 table converted
//   (dos/table_text.h); each block is a safe point for a stop request.
// - Two names of one file (hard links) are told by the volume serial number
//   and the file index of GetFileInformationByHandle; a rename onto another
//   name of the same file removes only the old name.
// - A table named by a host path (UTF-8, relative to the current directory
//   or absolute) is opened as the system finds it, links followed.

#include <string>

#include "dos/table_text.h"
#include "platform/file_services.h"
#include "platform/windows/windows_directory_walk.h"
#include "platform/windows/windows_error_log.h"
#include "platform/windows/windows_open_files.h"

namespace volra {

class WindowsFiles : public FileServices {
 public:
  // directory: the host directory that stands for the current directory, the
  // root of the program's drive.
  explicit WindowsFiles(std::wstring directory = L".");
  WindowsFiles(const WindowsFiles&) = delete;
  WindowsFiles& operator=(const WindowsFiles&) = delete;

  SjisText findFile(const SjisText& pattern) override;
  bool sameFile(const SjisText& a, const SjisText& b) override;
  bool hasSecondName(const SjisText& name, const SjisText& nearby) override;
  void renameFile(const SjisText& oldName, const SjisText& newName) override;
  void openLog(const SjisText& name) override;
  void logLine(const SjisText& line) override;
  TableEncoding openTable(const SjisText& name) override;
  bool isHostFile(const std::string& hostPath) override;
  TableEncoding openHostTable(const std::string& hostPath) override;
  bool tableAtEnd() override;
  SjisText readTableLine() override;
  void closeAll() override;

 private:
  void closeLog();
  void closeTable();
  TableEncoding startTable(windows_host::UniqueHandle file, const windows_host::FileIdentity& identity);
  [[nodiscard]] std::wstring fromCurrentDirectory(const std::string& hostPath) const;

  std::wstring directory_;
  windows_host::DirectoryWalk walk_;
  windows_host::OpenFiles openFiles_;
  windows_host::ErrorLog log_;
  dos::TableText table_;
};

}  // namespace volra

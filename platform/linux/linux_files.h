#pragma once
// FileServices over a Linux directory: the DOS view of upper-case 8.3 names
// mapped onto host files in whatever case they were copied.
//
// - Host names are UTF-8 and the program's names Shift-JIS; a host name that
//   does not convert is taken as its bytes, and so is a program name.  Each
//   component is matched case-insensitively (ASCII and full-width letters);
//   a host entry whose name is no 8.3 name (".profile", "longfilename.txt")
//   is invisible.  Of names that differ only in case the smallest host name
//   is used.
// - Ordinary files are regular files.  Directories, FIFOs, devices, sockets
//   and symbolic links (to a file as well) never match findFile, and a
//   symbolic link is never followed: on the way to a sub-directory it ends the
//   run with "Path not found", like a name that starts at the root or climbs
//   above the current directory (directory_walk.h).
// - A rename never replaces anything: an entry of any kind whose name matches
//   the target in any case holds it, and the kernel itself refuses a taken
//   host name (no_replace_rename.h: where a file system offers neither a
//   rename that refuses nor hard links, a status check comes just before a
//   plain rename).  A target that is another name of the source file, as a
//   rename stopped half-way leaves it, only loses the source's name.  The open
//   table file and error log cannot be renamed (by identity, so a hard link of
//   them neither).  Created names are upper case.
// - Each logged line is written to the operating system before logLine
//   returns, in one piece: a line the disk cannot take whole is taken back.
//   When the log ends in an end mark, the first line logged replaces the mark
//   and whatever follows it (error_log.h).
// - closeAll flushes the error log and every directory renamed in (or in
//   which the log was created) to the device.
// - The table file is read in blocks of 64 KiB, as Shift-JIS or, when it is
//   UTF-8, converted line by line (table_reader.h).  Named by a host path, it
//   may lie anywhere and be reached through symbolic links; it must still be
//   a regular file, and neither it nor the error log can then be the other.

#include <string>

#include "platform/file_services.h"
#include "platform/linux/directory_walk.h"
#include "platform/linux/error_log.h"
#include "platform/linux/no_replace_rename.h"
#include "platform/linux/open_files.h"
#include "platform/linux/table_reader.h"

namespace volra {

class LinuxFiles : public FileServices {
 public:
  // directory: the host directory that stands for the current directory, the
  // root of the program's drive.
  explicit LinuxFiles(std::string directory = ".");
  LinuxFiles(const LinuxFiles&) = delete;
  LinuxFiles& operator=(const LinuxFiles&) = delete;

  SjisText findFile(const SjisText& pattern) override;
  bool holdsFile(const SjisText& name) override;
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
  // Each close forgets the file's identity with it.
  void closeLog();
  void closeTable();

  // A host path as the host reads it from the current directory.
  [[nodiscard]] std::string fromCurrentDirectory(const std::string& hostPath) const;

  // The host directory that stands for the current directory.
  std::string directory_;
  // From the current directory down to the directory of a name, with the
  // indexes of the directories seen.
  linux_host::DirectoryWalk walk_;
  // The identities of the log and the table file while they are open.
  linux_host::OpenFiles openFiles_;
  linux_host::NoReplaceRename renamer_;
  linux_host::ErrorLog log_;
  linux_host::TableReader table_;
};

}  // namespace volra

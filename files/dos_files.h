#pragma once
// FileServices over a host directory: the DOS view of upper-case 8.3 names
// mapped onto host entries in whatever case they were made, written once
// over the primitives each host supplies (host_files.h).
//
// - Host names are converted to and from Shift-JIS by the host; a host entry
//   whose name has no Shift-JIS form, is no 8.3 name or is reserved by the
//   host (Windows' device names) is invisible, and a program name without a
//   host form is refused ("Bad file name").  Each component is matched
//   case-insensitively (ASCII and full-width letters).  Of names that differ
//   only in case the smallest host name is used.
// - Ordinary files are regular files.  Directories, links and every other
//   kind of entry never match findFile, and a link is never followed: on the
//   way to a sub-directory it ends the run with "Path not found", like a name
//   that starts at the root, climbs above the current directory or names a
//   reserved device (directory_walk.h).
// - A rename never replaces anything: an entry of any kind whose name matches
//   the target in any case holds it, and the host itself refuses a taken name
//   (no_replace_rename.h).  What a rename stopped half-way leaves is
//   finished: a target that is another name of the source file only loses
//   the source's name, and so does a source that is the placeholder of the
//   target's rename; a target that is the placeholder of the source's
//   rename is replaced by the source.  sameFile tells all three.  The open
//   table file and error log cannot be renamed (by identity, so a hard link
//   of them neither).  Created names are upper case.
// - Each logged line is written to the operating system before logLine
//   returns, in one piece (error_log.h).
// - closeAll brings the error log and every directory renamed in (or in which
//   the log was created) to the device.
// - The table file is read in blocks of 64 KiB by the table's line rules
//   (dos/table_text.h), each block a safe point for the host's stop
//   requests.  Named by a host path, it may lie anywhere and be reached
//   through links; it must still be a regular file, and neither it nor the
//   error log can then be the other.

#include <memory>
#include <string>

#include "dos/dos_name.h"
#include "files/directory_walk.h"
#include "files/error_log.h"
#include "files/host_files.h"
#include "files/no_replace_rename.h"
#include "files/open_files.h"
#include "files/table_file.h"
#include "services/file_services.h"

namespace volra::files {

class DosFiles : public FileServices {
 public:
  explicit DosFiles(std::unique_ptr<HostFiles> host);
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  SjisText findFile(const SjisText& pattern) override;
  bool holdsFile(const SjisText& name) override;
  bool sameFile(const SjisText& a, const SjisText& b) override;
  bool hasSecondName(const SjisText& name, const SjisText& nearby) override;
  bool mayHoldPlaceholder(const SjisText& nearby) override;
  void lookAgain() override { walk_.lookAgain(); }
  void renameFile(const SjisText& oldName, const SjisText& newName) override;
  void openLog(const SjisText& name) override;
  void logLine(const SjisText& line) override;
  TableEncoding openTable(const SjisText& name) override;
  void nameTableEncoding(std::optional<TableEncoding> named) override { tableEncoding_ = named; }
  bool isHostFile(const std::string& hostPath) override;
  TableEncoding openHostTable(const std::string& hostPath) override;
  bool tableAtEnd() override;
  SjisText readTableLine() override;
  void closeAll() override;

 protected:
  [[nodiscard]] HostFiles& host() { return *host_; }

 private:
  // A name read by the DOS rules, with the names the host reserves refused.
  [[nodiscard]] dos::DosPath readHostName(const SjisText& name, dos::NameUse use);
  // True when the host reserves the component.
  [[nodiscard]] bool reserved(std::string_view component) { return reservesNames_ && host_->reservesName(component); }
  // The host form of a stored DOS name; fails with "Bad file name".
  [[nodiscard]] std::string hostNameOf(const std::string& dosName);
  TableEncoding startTable(std::unique_ptr<HostFile> file, const FileIdentity& identity);
  // True when each file of the directory has one name: its file system has
  // no links, and the host tells every change of it.
  [[nodiscard]] bool singleNamed(const Directory& directory);
  // Each close forgets the file's identity with it.
  void closeLog();
  void closeTable();

  // Notes, as a query returns, the state of the directories its answer was
  // given under.
  struct Looked {
    explicit Looked(DosFiles& files) : files_(files) {}
    ~Looked();
    Looked(const Looked&) = delete;
    Looked& operator=(const Looked&) = delete;
    DosFiles& files_;
  };
  // After the rename of fromHost to toHost, done: when another program
  // changed the names the decision rested on after the program's last look
  // and before the rename (the host's notices tell the order), the rename is
  // taken back and fails as RenameRefused, so that the record is decided
  // afresh; otherwise returns.
  void undoIfRaced(const Directory& fromDir, const std::string& fromDos, const std::string& fromHost,
                   const Directory& toDir, const std::string& toDos, const std::string& toHost);
  // After the host refused a rename (outcome taken or missing): fails, with
  // RenameRefused where the record can be decided afresh.
  [[noreturn]] void refused(MoveOutcome outcome, const Directory& fromDir, const std::string& fromDos,
                            const std::string& fromHost, const Directory& toDir, const std::string& toDos,
                            const std::string& toHost);

  std::unique_ptr<HostFiles> host_;
  const bool reservesNames_;
  std::uint64_t decidedUnder_ = 0;
  DirectoryWalk walk_;
  OpenFiles openFiles_;
  NoReplaceRename renamer_;
  ErrorLog log_;
  TableFile table_;
  std::optional<TableEncoding> tableEncoding_;
};

}  // namespace volra::files

#pragma once
// The file operations, as the program sees them: a DOS
// file system of upper-case 8.3 names over the current directory.
//
// Abstract so that the program runs over the real files or over a plan of
// them (the dry run's DryRunFiles, app/dry_run_files.h).  The one
// implementation of the DOS rules is files::DosFiles (files/dos_files.h), over
// the primitives of whichever host the build is for, or of the tests'
// in-memory host (tests/support/fake_host.h); main takes the real one from the
// host platform (services/host_platform.h).
//
// Names given to findFile, openTable, openLog and renameFile are upper-cased
// and completed to full paths from the current directory; "\" and "/" both
// separate directories.  A name the rules refuse fails with "Bad file name",
// a drive letter with "Device unavailable"; every failure throws RunFailure
// with its message and does not return to the caller.

#include <optional>
#include <string>

#include "dos/table_encoding.h"
#include "text/run_stop.h"
#include "text/sjis_text.h"

namespace volra {

// renameFile's failure when the file system refuses a rename that the
// directory as last looked at allowed: another program changed it (made the
// new name, took the old one away), or the host holds the new name under a
// name the DOS rules tell apart (its own case folding, say Greek or
// Cyrillic).  The directory has been looked at again, and a new name that
// the host called taken now counts as held by a file, so that the caller can
// decide the record afresh; a caller that does not ends the run with the
// message.
struct RenameRefused : RunFailure {};

// How the table file's text is read: as the Shift-JIS it normally is, or as
// UTF-8 or EUC-JP converted to Shift-JIS line by line (a character Shift-JIS
// lacks becomes "?"), as the guess over its bytes or the user chose
// (dos/table_encoding.h).
using TableEncoding = dos::TableEncoding;

class FileServices {
 public:
  virtual ~FileServices() = default;

  // The stored name (upper case, 8.3, no directory part) of the first ordinary
  // file matching pattern, or the empty text.  pattern may hold directories and the
  // wildcards "*" and "?"; an empty pattern, a pattern ending in a separator and a
  // last component "." or ".." match every ordinary file of that directory.
  [[nodiscard]] virtual SjisText findFile(const SjisText& pattern) = 0;
  // True when findFile(name) gives name itself: name is the stored name of an
  // ordinary file.  As fast as a lookup can be: the free-name search asks it
  // up to 129 times a record.
  [[nodiscard]] virtual bool holdsFile(const SjisText& name) { return findFile(name) == name; }
  // True when a and b stand for one ordinary file, as a rename between them
  // stopped half-way leaves it: two entries of the same file (between making
  // the new name and removing the old one), or one of them the placeholder
  // that a rename of the other to its name put there first (a small file
  // that names the other, files/no_replace_rename.h).  False when either
  // name is missing, is no ordinary file or holds a wildcard, and when both
  // name the same entry.  Fails like findFile on a name the rules refuse.
  [[nodiscard]] virtual bool sameFile(const SjisText& a, const SjisText& b) = 0;
  // True when the ordinary file name may have a second name (another entry
  // of the same file) in the directory that the name nearby lies in; false
  // only when it surely has none there.  Cheap enough to ask for every file
  // before looking for the other name.  A placeholder is not asked for: it
  // lies only at a taken name.  False, and failures, as for sameFile (for
  // either name).
  [[nodiscard]] virtual bool hasSecondName(const SjisText& name, const SjisText& nearby) = 0;
  // False when the directory the name nearby lies in surely holds no
  // placeholder of a rename stopped half-way (a file that sameFile counts as
  // the other name of the file being renamed), so that taken names there
  // need not be asked of sameFile.  Cheap; fails like findFile.
  // The program may have waited (for a key): the next query looks at the
  // directories again, whatever it was told before.
  virtual void lookAgain() {}
  [[nodiscard]] virtual bool mayHoldPlaceholder(const SjisText& nearby) {
    (void)nearby;
    return true;
  }
  // Gives the file oldName the name newName.  Never replaces anything: a taken
  // newName fails with "File already exists", unless the two are one file
  // (sameFile): then the file ends under newName alone, replacing only a
  // placeholder of its own rename, and a placeholder that oldName was is
  // removed.  A missing oldName fails with "File not found".  Both fail as
  // RenameRefused when what decided them was not there when the caller last
  // looked (a file made or taken away since).
  virtual void renameFile(const SjisText& oldName, const SjisText& newName) = 0;
  // Opens the error log for appending, creating it when missing; writing
  // starts at the first 0x1A within its last 128 bytes, or else at the end.
  virtual void openLog(const SjisText& name) = 0;
  // Writes line and CR LF to the error log; the line has reached the
  // operating system when this returns.
  virtual void logLine(const SjisText& line) = 0;
  // Opens the table file for reading and says how its text is read.  An
  // empty name fails with "Bad file name or number", the error log itself
  // with "File already open".
  [[nodiscard]] virtual TableEncoding openTable(const SjisText& name) = 0;
  // The encoding the tables opened from now on are read in, whatever their
  // bytes; nothing (the start) for the guess over each table's bytes.
  virtual void nameTableEncoding(std::optional<TableEncoding> named) = 0;
  // True when hostPath, a table file's name as the user typed it on the host
  // (relative to the current directory, or absolute), names a regular file or
  // a symbolic link to one.  Never fails: anything else gives false.
  [[nodiscard]] virtual bool isHostFile(const std::string& hostPath) = 0;
  // Opens that file as the table file, as openTable does; the names from the
  // table still stay within the current directory.
  [[nodiscard]] virtual TableEncoding openHostTable(const std::string& hostPath) = 0;
  // True when the next table byte is 0x1A or there is none; consumes nothing.
  [[nodiscard]] virtual bool tableAtEnd() = 0;
  // The next table line without its end, by the table's line rules
  // (dos/table_text.h).
  [[nodiscard]] virtual SjisText readTableLine() = 0;
  // Flushes both files and closes them (no 0x1A is written), and brings the
  // error log and every directory renamed in to the device, so that the work
  // survives a medium removed after the run.  Everything is closed even when
  // a flush fails, which then fails with its message.  Harmless when nothing
  // is open.
  virtual void closeAll() = 0;
};

}  // namespace volra

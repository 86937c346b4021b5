#pragma once
// Renames that never replace another program's file, on every file system a
// host mounts.
//
// Three ways, tried in this order:
// 1. The host's rename that refuses a taken name.
// 2. Where the file system does not offer that (FUSE file systems such as
//    ntfs-3g, bindfs, exfat-fuse, fusefat), which is remembered for the
//    directory: a hard link under the new name, which is refused as well when
//    the name is taken, then the removal of the old name.  A run stopped
//    between the two leaves the file under both names; the rename jobs look
//    for that and finish the rename (FileServices::sameFile).
// 3. Where the file system has no links either (FAT and exFAT; remembered for
//    the directory too), or refuses the link for this file only (Linux's
//    protected hard links, to a caller who does not own the file): the new
//    name created exclusively, as a placeholder holding a mark that names the
//    source (placeholderMark), then a plain rename of the source onto it.
//    The file system refuses the create when the name is taken, so nothing
//    of another program's is replaced, and a program that creates its file
//    exclusively after the placeholder (as the shell's noclobber does) is
//    refused in turn.  What remains: a program that opens the name without
//    such care between the create and the rename writes into the
//    placeholder, and the rename replaces what it wrote.  A run stopped
//    between the two leaves the placeholder beside the source; the DOS view
//    knows it as the source's rename half done (isPlaceholderOf) and the
//    next run finishes it, as it does with two names of one file.
// Before the second way, where the host's notices tell every change of the
// new name's directory (a local file system, or a FUSE driver that serves a
// disk), the program has looked at the directory just now and found the new
// name free, and no other program has changed the directory for a second:
// the plain rename.  The look is what keeps it from replacing anything: what
// it can still replace is a file another program makes under that very
// name in the microseconds between the look and the rename, while the
// directory had been still for a second before.  The notices read right
// after the rename tell the program of it (DosFiles takes the rename back).

#include <set>
#include <string>
#include <string_view>

#include "files/host_files.h"

namespace volra::files {

// What the placeholder of a rename of the file source (a host name) holds.
[[nodiscard]] std::string placeholderMark(std::string_view source);

// True when the entry hostName of directory, of status status, is the
// placeholder a rename of the file source (a host name) to it left: a regular
// file of one name holding placeholderMark(source) and nothing else, which
// only this program writes.  An empty file is never one.  Fails with the
// host's message when the entry cannot be read.
[[nodiscard]] bool isPlaceholderOf(HostDirectory& directory, const std::string& hostName, const EntryStatus& status,
                                   std::string_view source);

// What the caller knows of the directory a new name goes in.
struct RenameTarget {
  FileIdentity identity;  // the directory's own
  // True when the plain rename may serve there (above), where the file
  // system lacks the refusing rename.
  bool seenFreeJustNow = false;
};

class NoReplaceRename {
 public:
  // Renames the entry from of fromDirectory to to of toDirectory, whose
  // directory target tells of: done, or taken when to is held, or missing
  // when from has gone, and then nothing has changed.  Fails (RunFailure)
  // with the host's message otherwise, and then nothing has changed either
  // (but for a placeholder whose removal failed too).
  [[nodiscard]] MoveOutcome rename(HostDirectory& fromDirectory, const std::string& from, HostDirectory& toDirectory,
                                   const std::string& to, const RenameTarget& target);
  // The same, never by the plain rename, for a directory known by its stamp.
  [[nodiscard]] MoveOutcome rename(HostDirectory& fromDirectory, const std::string& from, HostDirectory& toDirectory,
                                   const std::string& to) {
    return rename(fromDirectory, from, toDirectory, to, RenameTarget{toDirectory.stamp().identity, false});
  }
  // True when the directory's file system is known to have no links, so
  // that each of its files has one name.
  [[nodiscard]] bool knownWithoutLinks(const FileIdentity& directory) const {
    return withoutLinks_.count(directory) != 0;
  }
  // True when the last rename that was done went onto a placeholder, whose
  // creation the host tells as one more addition of the new name.
  [[nodiscard]] bool lastWentThroughPlaceholder() const { return throughPlaceholder_; }
  // True when the directory is known to lack the refusing rename, so that a
  // rename there may be a plain one.
  [[nodiscard]] bool knownWithoutNoReplace(const FileIdentity& directory) const {
    return withoutNoReplace_.count(directory) != 0;
  }

 private:
  // The plain rename after a look; a failure that the look did not foresee
  // (the old name gone, a directory under the new one) is an answer.
  [[nodiscard]] static MoveOutcome renamePlainly(HostDirectory& fromDirectory, const std::string& from,
                                                 HostDirectory& toDirectory, const std::string& to);
  // The third way.
  [[nodiscard]] MoveOutcome renameOntoPlaceholder(HostDirectory& fromDirectory, const std::string& from,
                                                  HostDirectory& toDirectory, const std::string& to);

  // Directories whose file system does not offer the refusing rename, and
  // those whose file system has no links.
  std::set<FileIdentity> withoutNoReplace_;
  std::set<FileIdentity> withoutLinks_;
  bool throughPlaceholder_ = false;
};

}  // namespace volra::files

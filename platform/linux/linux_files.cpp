#include "platform/linux/linux_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "dos/dos_name.h"
#include "platform/linux/linux_directory_index.h"
#include "platform/linux/linux_errors.h"
#include "text/run_stop.h"

namespace volra {
namespace {

using linux_host::Directory;
using linux_host::DirectoryIndex;
using linux_host::EntryKind;
using linux_host::failWithErrno;
using linux_host::HostEntry;
using linux_host::OpenFiles;
using linux_host::OpenRole;
using linux_host::UniqueFd;

[[noreturn]] void fail(const char* message) { throw RunFailure{message}; }

// A host name must not hold "/" or NUL; a Shift-JIS name that does not
// convert to UTF-8 is used as raw bytes and could.
bool isHostName(const std::string& host) {
  return host.find('/') == std::string::npos && host.find('\0') == std::string::npos;
}

// The status of the entry host of dirFd, not following a link; nothing when
// the entry is gone.
std::optional<struct stat> statusOf(int dirFd, const std::string& host) {
  struct stat st;
  if (::fstatat(dirFd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st;
  if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  failWithErrno(errno);
}

// True when the entry is a regular file with more than one link.
bool linkedMoreThanOnce(const std::optional<struct stat>& status) {
  return status && S_ISREG(status->st_mode) && status->st_nlink > 1;
}

// True when the entries a and b, two different entries, are one regular file.
bool oneFile(int dirA, const std::string& hostA, int dirB, const std::string& hostB) {
  const std::optional<struct stat> a = statusOf(dirA, hostA);
  if (!linkedMoreThanOnce(a)) return false;
  const std::optional<struct stat> b = statusOf(dirB, hostB);
  return b && S_ISREG(b->st_mode) && b->st_dev == a->st_dev && b->st_ino == a->st_ino;
}

struct OpenedFile {
  UniqueFd file;
  struct stat status {};
};

// Opens the entry host of directory with the access flags (O_CREAT and
// O_EXCL included for a file to create) and returns it with its status.  The
// entry is never followed as a link, and a FIFO does not hold the run up.
// Fails with the host error when the entry cannot be opened, with notRegular
// when it is no regular file, and with "File already open" when it is one of
// the open files.  listed: the entry's index record, whose inode number is
// checked against the file's own (openFiles.noteListed); nullptr for a file
// just created.
OpenedFile openRegular(const Directory& directory, const std::string& host, int access, const char* notRegular,
                       const HostEntry* listed, OpenFiles& openFiles) {
  OpenedFile opened;
  opened.file = UniqueFd(::openat(directory.fd, host.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!opened.file.valid()) failWithErrno(errno);
  if (::fstat(opened.file.get(), &opened.status) != 0) failWithErrno(errno);
  if (!S_ISREG(opened.status.st_mode)) fail(notRegular);
  if (openFiles.isOpen(linux_host::identityOf(opened.status))) fail("File already open");
  if (listed != nullptr) openFiles.noteListed(listed->inode, opened.status.st_ino);
  return opened;
}

}  // namespace

LinuxFiles::LinuxFiles(std::string directory) : directory_(directory), walk_(std::move(directory)) {}

void LinuxFiles::closeLog() {
  log_.close();
  openFiles_.closed(OpenRole::log);
}

void LinuxFiles::closeTable() {
  table_.close();
  openFiles_.closed(OpenRole::table);
}

SjisText LinuxFiles::findFile(const SjisText& pattern) {
  // One component in stored form, without wildcards: nearly every search,
  // looked up in the current directory at once.
  if (const dos::ShortName plain = dos::plainStoredShortName(pattern.view()); plain.size != 0) {
    return walk_.currentIndex().regularEntry(plain.view()) == nullptr ? SjisText() : SjisText(plain.view());
  }
  const dos::DosPath path = dos::readName(pattern, dos::NameUse::search);
  std::optional<Directory> directory = walk_.find(path.directories);
  if (!directory) return SjisText();
  const DirectoryIndex& index = walk_.index(*directory);
  if (path.file.empty() || dos::hasWildcards(path.file)) return SjisText(index.firstRegularMatching(path.file));
  return index.regularFile(path.file).empty() ? SjisText() : SjisText(path.file);
}

bool LinuxFiles::holdsFile(const SjisText& name) {
  // The index's names are stored names, each its own reading: a file listed
  // under name is what findFile gives.  Any other name goes through findFile,
  // which fails as it does on a name the rules refuse.
  if (walk_.currentIndex().regularEntry(name.view()) != nullptr) return true;
  return findFile(name) == name;
}

bool LinuxFiles::sameFile(const SjisText& a, const SjisText& b) {
  const dos::DosPath first = dos::readName(a, dos::NameUse::search);
  const dos::DosPath second = dos::readName(b, dos::NameUse::search);
  for (const dos::DosPath* path : {&first, &second}) {
    if (path->file.empty() || dos::hasWildcards(path->file)) return false;
  }
  const std::optional<Directory> secondDir = walk_.find(second.directories);
  if (!secondDir) return false;
  const std::string secondHost = walk_.index(*secondDir).regularFile(second.file);
  if (secondHost.empty()) return false;
  const std::optional<Directory> firstDir = walk_.find(first.directories);
  if (!firstDir) return false;
  const std::string firstHost = walk_.index(*firstDir).regularFile(first.file);
  if (firstHost.empty()) return false;
  if (first.directories == second.directories && firstHost == secondHost) return false;  // one entry
  return oneFile(firstDir->fd, firstHost, secondDir->fd, secondHost);
}

bool LinuxFiles::hasSecondName(const SjisText& name, const SjisText& nearby) {
  // Both plain, so both in the current directory: nearly every record.
  if (const dos::ShortName plain = dos::plainStoredShortName(name.view());
      plain.size != 0 && dos::plainStoredShortName(nearby.view()).size != 0 && openFiles_.listedInodesHold()) {
    const DirectoryIndex& index = walk_.currentIndex();
    const HostEntry* entry = index.regularEntry(plain.view());
    return entry != nullptr && index.mayShareInode(entry->inode);
  }
  const dos::DosPath path = dos::readName(name, dos::NameUse::search);
  const dos::DosPath nearbyPath = dos::readName(nearby, dos::NameUse::search);
  if (path.file.empty() || dos::hasWildcards(path.file)) return false;
  const std::optional<Directory> directory = walk_.find(path.directories);
  if (!directory) return false;
  const DirectoryIndex& index = walk_.index(*directory);
  const HostEntry* entry = index.regularEntry(path.file);
  if (entry == nullptr) return false;
  // A second name in the same directory is another entry listing the same
  // inode number, which the index knows without a status call.
  if (nearbyPath.directories == path.directories && openFiles_.listedInodesHold()) {
    return index.mayShareInode(entry->inode);
  }
  return linkedMoreThanOnce(statusOf(directory->fd, entry->hostName));
}

void LinuxFiles::renameFile(const SjisText& oldName, const SjisText& newName) {
  if (oldName.empty() || newName.empty()) fail("Bad file name");
  const dos::DosPath from = dos::readName(oldName, dos::NameUse::openOrRename);
  const dos::DosPath to = dos::readName(newName, dos::NameUse::openOrRename);

  Directory fromDir = walk_.require(from.directories);
  if (from.file.empty()) fail("File not found");  // a directory, not a file
  DirectoryIndex& fromIndex = walk_.index(fromDir);
  const HostEntry* source = fromIndex.regularEntry(from.file);
  if (source == nullptr) fail("File not found");
  const std::string fromHost = source->hostName;
  const ino_t inode = source->inode;
  if (openFiles_.mayBeOpen(inode)) {
    struct stat st;
    if (::fstatat(fromDir.fd, fromHost.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) failWithErrno(errno);
    if (openFiles_.isOpen(linux_host::identityOf(st))) fail("File already open");
  }

  Directory toDir = walk_.require(to.directories);
  if (to.file.empty()) fail("File already exists");  // the directory itself
  // Within one directory, one index and one status serve both names.
  const bool sameDirectory = toDir.fd == fromDir.fd;
  DirectoryIndex& toIndex = sameDirectory ? fromIndex : walk_.index(toDir);
  // Any entry of the name, in any case and of any kind, holds it; only the
  // file itself under a name of its own does not stand in the way.
  if (toIndex.holds(to.file)) {
    const std::string heldBy = toIndex.regularFile(to.file);
    const bool oneEntry = from.directories == to.directories && heldBy == fromHost;
    if (heldBy.empty() || oneEntry || !oneFile(fromDir.fd, fromHost, toDir.fd, heldBy)) fail("File already exists");
    const timespec before = linux_host::DirectoryWalk::beforeChange();
    if (::unlinkat(fromDir.fd, fromHost.c_str(), 0) != 0) failWithErrno(errno);
    fromIndex.remove(from.file, fromHost);
    walk_.changed(fromDir, before);
    return;
  }
  // An ASCII name (nearly every one) is its own host name, and the host
  // name gives it back as its DOS name, since the name rules made it a
  // stored name.
  const bool ascii = linux_host::isPlainAscii(to.file);
  const std::string toHost = ascii ? to.file : linux_host::sjisToHost(to.file);
  if (!isHostName(toHost)) fail("Bad file name");

  const timespec before = linux_host::DirectoryWalk::beforeChange();
  renamer_.rename(fromDir.fd, fromHost, toDir.fd, toHost);
  const std::optional<std::string> dosName = ascii ? to.file : linux_host::dosNameOf(toHost);
  if (sameDirectory && dosName) {
    fromIndex.renameOwn(from.file, fromHost, *dosName, toHost);
  } else {
    fromIndex.remove(from.file, fromHost);
    // A rename keeps the inode; one from another directory may join a link
    // of the file already there.
    if (dosName) toIndex.addOwn(*dosName, HostEntry{toHost, EntryKind::regular, inode}, !sameDirectory);
  }
  walk_.changed(fromDir, before);
  if (!sameDirectory) walk_.changed(toDir, before);
}

void LinuxFiles::openLog(const SjisText& name) {
  const dos::DosPath path = dos::readName(name, dos::NameUse::openOrRename);
  Directory directory = walk_.require(path.directories);
  if (path.file.empty()) fail("Bad file name");
  closeLog();

  DirectoryIndex& index = walk_.index(directory);
  const HostEntry* listed = index.regularEntry(path.file);
  std::string host;
  int access = O_RDWR | O_APPEND;
  if (listed != nullptr) {
    host = listed->hostName;
  } else {
    // Held by a directory or another kind of entry: not a file to write to.
    if (index.holds(path.file)) fail("Permission denied");
    host = linux_host::sjisToHost(path.file);
    if (!isHostName(host)) fail("Bad file name");
    access |= O_CREAT | O_EXCL;
  }
  const timespec before = linux_host::DirectoryWalk::beforeChange();
  OpenedFile opened = openRegular(directory, host, access, "Permission denied", listed, openFiles_);
  log_.start(std::move(opened.file), opened.status.st_size);
  if (listed == nullptr) {
    // A new log goes into the index as the program's own renames do, so that
    // the directory need not be read again for it.
    if (const std::optional<std::string> dosName = linux_host::dosNameOf(host)) {
      index.addOwn(*dosName, HostEntry{host, EntryKind::regular, opened.status.st_ino}, false);
    }
    walk_.changed(directory, before);
  }
  openFiles_.opened(OpenRole::log, linux_host::identityOf(opened.status));
}

void LinuxFiles::logLine(const SjisText& line) { log_.writeLine(line.bytes()); }

TableEncoding LinuxFiles::openTable(const SjisText& name) {
  if (name.empty()) fail("Bad file name or number");
  const dos::DosPath path = dos::readName(name, dos::NameUse::openOrRename);
  Directory directory = walk_.require(path.directories);
  if (path.file.empty()) fail("File not found");  // a directory, not a file
  closeTable();

  const HostEntry* listed = walk_.index(directory).regularEntry(path.file);
  if (listed == nullptr) fail("File not found");
  OpenedFile opened = openRegular(directory, listed->hostName, O_RDONLY, "File not found", listed, openFiles_);
  const TableEncoding encoding = table_.start(std::move(opened.file));
  openFiles_.opened(OpenRole::table, linux_host::identityOf(opened.status));
  return encoding;
}

std::string LinuxFiles::fromCurrentDirectory(const std::string& hostPath) const {
  return hostPath.starts_with('/') ? hostPath : directory_ + "/" + hostPath;
}

bool LinuxFiles::isHostFile(const std::string& hostPath) {
  struct stat st;
  return !hostPath.empty() && ::stat(fromCurrentDirectory(hostPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TableEncoding LinuxFiles::openHostTable(const std::string& hostPath) {
  if (hostPath.empty()) fail("Bad file name or number");
  closeTable();
  // Links are followed here, since the user named the file; a FIFO put in
  // its place does not hold the run up.
  UniqueFd file(::open(fromCurrentDirectory(hostPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) failWithErrno(errno);
  struct stat status;
  if (::fstat(file.get(), &status) != 0) failWithErrno(errno);
  if (!S_ISREG(status.st_mode)) fail("File not found");
  if (openFiles_.isOpen(linux_host::identityOf(status))) fail("File already open");
  const TableEncoding encoding = table_.start(std::move(file));
  openFiles_.opened(OpenRole::table, linux_host::identityOf(status));
  return encoding;
}

bool LinuxFiles::tableAtEnd() { return table_.atEnd(); }

SjisText LinuxFiles::readTableLine() { return table_.readLine(); }

void LinuxFiles::closeAll() {
  const int logError = log_.flushToDevice();
  closeLog();
  closeTable();
  const int directoryError = walk_.flushChanged();
  if (logError != 0) failWithErrno(logError);
  if (directoryError != 0) failWithErrno(directoryError);
}

}  // namespace volra

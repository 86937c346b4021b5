#include "platform/linux/linux_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "dos/dos_name.h"
#include "platform/linux/linux_charset.h"
#include "platform/linux/linux_directory_index.h"
#include "platform/linux/linux_errors.h"
#include "platform/linux/linux_fd.h"
#include "text/run_stop.h"

namespace volra {
namespace {

using linux_host::DirectoryIndex;
using linux_host::EntryKind;
using linux_host::failWithErrno;
using linux_host::HostEntry;
using linux_host::UniqueFd;

constexpr std::size_t kTableBlock = 64 * 1024;
// The log's end mark is looked for within its last 128 bytes.
constexpr off_t kEndMarkWindow = 128;
constexpr char kEndMark = '\x1A';

[[noreturn]] void fail(const char* message) { throw RunFailure{message}; }

// A file's identity, which survives renames and is shared by hard links.
struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const Identity&, const Identity&) = default;
};

// A directory of a walk: the current directory's descriptor, or one opened
// on the way down and owned here.
struct Directory {
  UniqueFd owned;
  int fd = -1;
};

// A host name must not hold "/" or NUL; a Shift-JIS name that does not
// convert to UTF-8 is used as raw bytes and could.
bool isHostName(const std::string& host) { return host.find_first_of(std::string_view("/\0", 2)) == std::string::npos; }

void writeWhole(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      // Keep the log to whole lines: take back the part that was written.
      struct stat st;
      if (done > 0 && ::fstat(fd, &st) == 0) (void)::ftruncate(fd, st.st_size - static_cast<off_t>(done));
      failWithErrno(error);
    }
    done += static_cast<std::size_t>(n);
  }
}

// Renames without ever replacing: the kernel refuses a taken target.  Where
// the file system lacks that kind of rename, a new link (which also refuses a
// taken name) and the removal of the old one do the same.
void renameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
  if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) failWithErrno(error);
  if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) failWithErrno(errno);
  if (::unlinkat(fromDir, from.c_str(), 0) != 0) {
    const int unlinkError = errno;
    (void)::unlinkat(toDir, to.c_str(), 0);
    failWithErrno(unlinkError);
  }
}

}  // namespace

struct LinuxFiles::State {
  std::string directory;
  UniqueFd root;
  linux_host::DirectoryIndexes indexes;

  UniqueFd log;
  Identity logIdentity;
  // Where the first logged line goes when the log ended in an end mark: the
  // file is cut there first.  -1 for the end of the file.
  off_t logCut = -1;

  UniqueFd table;
  Identity tableIdentity;
  // Directory listings give each file's own inode number (mayBeOpen).
  bool listedInodesHold = true;
  std::string buffer;
  std::size_t next = 0;
  std::size_t filled = 0;
  bool tableEnded = true;

  int rootFd() {
    if (!root.valid()) {
      const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) fail("Path not found");
        failWithErrno(errno);
      }
      root = UniqueFd(fd);
    }
    return root.get();
  }

  // Walks down from the current directory, one component at a time and never
  // through a symbolic link, so nothing outside the current directory is
  // reached.  A missing directory gives nothing when !mustExist, else fails
  // with "Path not found"; a symbolic link on the way always fails so.
  std::optional<Directory> openDirectory(const std::vector<std::string>& names, bool mustExist) {
    Directory current{UniqueFd(), rootFd()};
    for (const std::string& name : names) {
      auto missing = [&]() -> std::optional<Directory> {
        if (mustExist) fail("Path not found");
        return std::nullopt;
      };
      if (dos::hasWildcards(name)) return missing();
      const DirectoryIndex& index = indexes.current(current.fd);
      if (!index.holds(name)) return missing();
      std::string host;
      bool symlink = false;
      index.forEach(name, [&](const HostEntry& entry) {
        if (entry.kind == EntryKind::directory && (host.empty() || entry.hostName < host)) host = entry.hostName;
        symlink = symlink || entry.kind == EntryKind::symlink;
      });
      if (host.empty()) {
        if (symlink) fail("Path not found");
        return missing();
      }
      const int fd = ::openat(current.fd, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return missing();  // changed meanwhile
        failWithErrno(error);  // ELOOP (a link put in its place) gives "Path not found"
      }
      current = Directory{UniqueFd(fd), fd};
    }
    return current;
  }

  Directory requireDirectory(const std::vector<std::string>& names) { return std::move(*openDirectory(names, true)); }

  bool isOpen(const Identity& id) const {
    return (log.valid() && id == logIdentity) || (table.valid() && id == tableIdentity);
  }

  // Whether the file listed with this inode number may be one of the open
  // files; when not, renaming it needs no status of its own.  Exact as long
  // as the listings' inode numbers are the files' own, which the open files'
  // entries confirm (see noteListedInode).
  bool mayBeOpen(ino_t listed) const {
    return !listedInodesHold || (log.valid() && listed == logIdentity.ino) ||
           (table.valid() && listed == tableIdentity.ino);
  }

  // Compares an opened file's listed inode number with its own.  Some file
  // systems (overlays) list other numbers; then every rename asks.
  void noteListedInode(const HostEntry* entry, ino_t own) {
    if (entry == nullptr || entry->inode != own) listedInodesHold = false;
  }

  void closeLog() {
    log.reset();
    logCut = -1;
  }

  void closeTable() {
    table.reset();
    buffer.clear();
    next = filled = 0;
    tableEnded = true;
  }

  // The next table byte without taking it, or -1 at the physical end.
  int peekTable() {
    if (next == filled) {
      if (!table.valid()) return -1;
      ssize_t n;
      do {
        n = ::read(table.get(), buffer.data(), buffer.size());
      } while (n < 0 && errno == EINTR);
      if (n < 0) failWithErrno(errno);
      next = 0;
      filled = static_cast<std::size_t>(n);
      if (filled == 0) return -1;
    }
    return static_cast<unsigned char>(buffer[next]);
  }
};

LinuxFiles::LinuxFiles(std::string directory) : state_(std::make_unique<State>()) {
  state_->directory = std::move(directory);
}

LinuxFiles::~LinuxFiles() = default;

SjisText LinuxFiles::findFile(const SjisText& pattern) {
  const dos::DosPath path = dos::readName(pattern, dos::NameUse::search);
  std::optional<Directory> directory = state_->openDirectory(path.directories, false);
  if (!directory) return SjisText();
  const DirectoryIndex& index = state_->indexes.current(directory->fd);
  if (path.file.empty() || dos::hasWildcards(path.file)) return SjisText(index.firstRegularMatching(path.file));
  return index.regularFile(path.file).empty() ? SjisText() : SjisText(path.file);
}

void LinuxFiles::renameFile(const SjisText& oldName, const SjisText& newName) {
  if (oldName.empty() || newName.empty()) fail("Bad file name");
  const dos::DosPath from = dos::readName(oldName, dos::NameUse::openOrRename);
  const dos::DosPath to = dos::readName(newName, dos::NameUse::openOrRename);

  Directory fromDir = state_->requireDirectory(from.directories);
  if (from.file.empty()) fail("File not found");  // a directory, not a file
  DirectoryIndex& fromIndex = state_->indexes.current(fromDir.fd);
  const HostEntry* source = fromIndex.regularEntry(from.file);
  if (source == nullptr) fail("File not found");
  const std::string fromHost = source->hostName;
  const ino_t inode = source->inode;
  if (state_->mayBeOpen(inode)) {
    struct stat st;
    if (::fstatat(fromDir.fd, fromHost.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) failWithErrno(errno);
    if (state_->isOpen(Identity{st.st_dev, st.st_ino})) fail("File already open");
  }

  Directory toDir = state_->requireDirectory(to.directories);
  if (to.file.empty()) fail("File already exists");  // the directory itself
  // Within one directory, one index and one status serve both names.
  const bool sameDirectory = toDir.fd == fromDir.fd;
  DirectoryIndex& toIndex = sameDirectory ? fromIndex : state_->indexes.current(toDir.fd);
  // Any entry of the name, in any case and of any kind, holds it.
  if (toIndex.holds(to.file)) fail("File already exists");
  const std::string toHost = linux_host::sjisToHost(to.file);
  if (!isHostName(toHost)) fail("Bad file name");

  renameNoReplace(fromDir.fd, fromHost, toDir.fd, toHost);
  fromIndex.remove(from.file, fromHost);
  if (const std::optional<std::string> dosName = linux_host::dosNameOf(toHost)) {
    toIndex.add(*dosName, HostEntry{toHost, EntryKind::regular, inode});  // a rename keeps the inode
  }
  state_->indexes.restamp(fromDir.fd);
  if (!sameDirectory) state_->indexes.restamp(toDir.fd);
}

void LinuxFiles::openLog(const SjisText& name) {
  const dos::DosPath path = dos::readName(name, dos::NameUse::openOrRename);
  Directory directory = state_->requireDirectory(path.directories);
  if (path.file.empty()) fail("Bad file name");
  state_->closeLog();

  DirectoryIndex& index = state_->indexes.current(directory.fd);
  std::string host = index.regularFile(path.file);
  int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (host.empty()) {
    // Held by a directory or another kind of entry: not a file to write to.
    if (index.holds(path.file)) fail("Permission denied");
    host = linux_host::sjisToHost(path.file);
    if (!isHostName(host)) fail("Bad file name");
    flags |= O_CREAT | O_EXCL;
  }
  UniqueFd file(::openat(directory.fd, host.c_str(), flags, 0666));
  if (!file.valid()) failWithErrno(errno);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) failWithErrno(errno);
  if (!S_ISREG(st.st_mode)) fail("Permission denied");
  const Identity identity{st.st_dev, st.st_ino};
  if (state_->table.valid() && identity == state_->tableIdentity) fail("File already open");
  if (!(flags & O_CREAT)) state_->noteListedInode(index.regularEntry(path.file), st.st_ino);

  const off_t window = std::min<off_t>(st.st_size, kEndMarkWindow);
  std::string tail(static_cast<std::size_t>(window), '\0');
  std::size_t got = 0;
  while (got < tail.size()) {
    const ssize_t n = ::pread(file.get(), tail.data() + got, tail.size() - got,
                              st.st_size - window + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failWithErrno(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  tail.resize(got);
  const std::size_t mark = tail.find(kEndMark);
  state_->logCut = mark == std::string::npos ? -1 : st.st_size - window + static_cast<off_t>(mark);
  if (flags & O_CREAT) {
    // A new log goes into the index as the program's own renames do, so that
    // the directory need not be read again for it.
    if (const std::optional<std::string> dosName = linux_host::dosNameOf(host)) {
      index.add(*dosName, HostEntry{host, EntryKind::regular, st.st_ino});
    }
    state_->indexes.restamp(directory.fd);
  }
  state_->log = std::move(file);
  state_->logIdentity = identity;
}

void LinuxFiles::logLine(const SjisText& line) {
  if (!state_->log.valid()) fail("Bad file number");
  if (state_->logCut >= 0) {
    // Bytes after an end mark are not text; the new lines replace them.
    if (::ftruncate(state_->log.get(), state_->logCut) != 0) failWithErrno(errno);
    state_->logCut = -1;
  }
  writeWhole(state_->log.get(), line.bytes() + "\r\n");
}

void LinuxFiles::openTable(const SjisText& name) {
  if (name.empty()) fail("Bad file name or number");
  const dos::DosPath path = dos::readName(name, dos::NameUse::openOrRename);
  Directory directory = state_->requireDirectory(path.directories);
  if (path.file.empty()) fail("File not found");  // a directory, not a file
  state_->closeTable();

  const DirectoryIndex& index = state_->indexes.current(directory.fd);
  const std::string host = index.regularFile(path.file);
  if (host.empty()) fail("File not found");
  UniqueFd file(::openat(directory.fd, host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) failWithErrno(errno);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) failWithErrno(errno);
  if (!S_ISREG(st.st_mode)) fail("File not found");
  const Identity identity{st.st_dev, st.st_ino};
  if (state_->log.valid() && identity == state_->logIdentity) fail("File already open");
  state_->noteListedInode(index.regularEntry(path.file), st.st_ino);

  state_->table = std::move(file);
  state_->tableIdentity = identity;
  state_->buffer.assign(kTableBlock, '\0');
  state_->tableEnded = false;
}

bool LinuxFiles::tableAtEnd() {
  if (state_->tableEnded) return true;
  const int b = state_->peekTable();
  if (b < 0 || b == kEndMark) state_->tableEnded = true;
  return state_->tableEnded;
}

SjisText LinuxFiles::readTableLine() {
  State& s = *state_;
  std::string line;
  // An LF that did not follow a line-ending CR stays in the line, and so
  // does a CR right after it.  "Right after" means the very next byte: a NUL
  // between them is dropped but still parts them.
  bool afterKeptLf = false;
  while (!tableAtEnd()) {
    const char b = static_cast<char>(s.peekTable());
    ++s.next;
    if (b == '\0') {
      afterKeptLf = false;
      continue;
    }
    if (b == '\r' && !afterKeptLf) {
      if (s.peekTable() == '\n') ++s.next;
      break;
    }
    line += b;
    afterKeptLf = b == '\n';
    if (line.size() > SjisText::kMaxBytes) break;  // the text's own limit ends the run
  }
  return SjisText(line);
}

void LinuxFiles::closeAll() {
  state_->closeLog();
  state_->closeTable();
}

}  // namespace volra

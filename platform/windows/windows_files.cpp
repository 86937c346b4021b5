#include "platform/windows/windows_files.h"

#include <optional>

#include "dos/dos_name.h"
#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_names.h"
#include "platform/windows/windows_stop.h"
#include "platform/windows/windows_table_file.h"
#include "text/run_stop.h"

namespace volra {
namespace {

using windows_host::Directory;
using windows_host::DirectoryIndex;
using windows_host::EntryKind;
using windows_host::FileIdentity;
using windows_host::HostEntry;
using windows_host::OpenFiles;
using windows_host::OpenRole;
using windows_host::UniqueHandle;

[[noreturn]] void fail(const char* message) { throw RunFailure{message}; }

// A name read by the DOS rules, with the devices Windows keeps refused.
dos::DosPath readHostName(const SjisText& name, dos::NameUse use) {
  dos::DosPath path = dos::readName(name, use);
  windows_host::refuseDeviceNames(path);
  return path;
}

std::wstring hostNameOf(const std::string& dosName) {
  std::optional<std::wstring> host = windows_host::cp932ToWide(dosName);
  if (!host) fail("Bad file name");
  return *host;
}

std::wstring pathIn(const Directory& directory, const std::wstring& host) { return directory.path + L"\\" + host; }

struct OpenedFile {
  UniqueHandle file;
  FileIdentity identity;
};

// Opens path with access, share and disposition, never through a link.
// Fails with the host error when it cannot be opened, with notRegular when
// it is no ordinary file, and with "File already open" when it is one of the
// open files.
OpenedFile openRegular(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, const char* notRegular,
                       const OpenFiles& openFiles) {
  OpenedFile opened;
  opened.file = UniqueHandle(::CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!opened.file.valid()) windows_host::failWithLastError();
  FILE_ATTRIBUTE_TAG_INFO what{};
  if (!::GetFileInformationByHandleEx(opened.file.get(), FileAttributeTagInfo, &what, sizeof what)) {
    windows_host::failWithLastError();
  }
  if (windows_host::kindOf(what.FileAttributes, what.ReparseTag) != EntryKind::regular) fail(notRegular);
  opened.identity = windows_host::identityOf(opened.file.get());
  if (openFiles.isOpen(opened.identity)) fail("File already open");
  return opened;
}

// What GetFileInformationByHandle says of the entry at path, not following a
// link; nothing when it cannot be opened for its attributes.
std::optional<BY_HANDLE_FILE_INFORMATION> informationOf(const std::wstring& path) {
  const UniqueHandle status(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!status.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(status.get(), &info)) return std::nullopt;
  return info;
}

// True when the entry is an ordinary file with more than one name.
bool linkedMoreThanOnce(const std::optional<BY_HANDLE_FILE_INFORMATION>& info) {
  return info && (info->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         info->nNumberOfLinks > 1;
}

// True when the two entries at pathA and pathB, two different entries, are
// one ordinary file: the same volume serial number and file index.
bool oneFile(const std::wstring& pathA, const std::wstring& pathB) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> a = informationOf(pathA);
  if (!linkedMoreThanOnce(a)) return false;
  const std::optional<BY_HANDLE_FILE_INFORMATION> b = informationOf(pathB);
  return linkedMoreThanOnce(b) && a->dwVolumeSerialNumber == b->dwVolumeSerialNumber &&
         a->nFileIndexHigh == b->nFileIndexHigh && a->nFileIndexLow == b->nFileIndexLow;
}

// The DOS path of a name that is one ordinary file's: nothing for an empty
// name or one with wildcards.
std::optional<dos::DosPath> fileName(const SjisText& name) {
  dos::DosPath path = readHostName(name, dos::NameUse::search);
  if (path.file.empty() || dos::hasWildcards(path.file)) return std::nullopt;
  return path;
}

// UTF-8 to Shift-JIS through code page 932, for a UTF-8 table.
std::optional<std::string> utf8ToSjis(std::string_view utf8) { return windows_host::utf8ToCp932(utf8); }

bool isAbsolute(const std::wstring& path) {
  return path.starts_with(L"\\") || path.starts_with(L"/") || (path.size() >= 2 && path[1] == L':');
}

}  // namespace

namespace windows_host {

FileIdentity identityOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) failWithLastError();
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace windows_host

WindowsFiles::WindowsFiles(std::wstring directory) : directory_(directory), walk_(std::move(directory)) {}

void WindowsFiles::closeLog() {
  log_.close();
  openFiles_.closed(OpenRole::log);
}

void WindowsFiles::closeTable() {
  table_.close();
  openFiles_.closed(OpenRole::table);
}

SjisText WindowsFiles::findFile(const SjisText& pattern) {
  const dos::DosPath path = readHostName(pattern, dos::NameUse::search);
  std::optional<Directory> directory = walk_.find(path.directories);
  if (!directory) return SjisText();
  const DirectoryIndex& index = walk_.index(*directory);
  if (path.file.empty() || dos::hasWildcards(path.file)) return SjisText(index.firstRegularMatching(path.file));
  return index.regularEntry(path.file) == nullptr ? SjisText() : SjisText(path.file);
}

bool WindowsFiles::sameFile(const SjisText& a, const SjisText& b) {
  const std::optional<dos::DosPath> first = fileName(a);
  const std::optional<dos::DosPath> second = fileName(b);
  if (!first || !second) return false;
  const std::optional<Directory> secondDir = walk_.find(second->directories);
  if (!secondDir) return false;
  const HostEntry* secondEntry = walk_.index(*secondDir).regularEntry(second->file);
  if (secondEntry == nullptr) return false;
  const std::wstring secondPath = pathIn(*secondDir, secondEntry->hostName);
  const std::optional<Directory> firstDir = walk_.find(first->directories);
  if (!firstDir) return false;
  const HostEntry* firstEntry = walk_.index(*firstDir).regularEntry(first->file);
  if (firstEntry == nullptr) return false;
  const std::wstring firstPath = pathIn(*firstDir, firstEntry->hostName);
  if (firstPath == secondPath) return false;  // one entry
  return oneFile(firstPath, secondPath);
}

bool WindowsFiles::hasSecondName(const SjisText& name, const SjisText& nearby) {
  // Asked of the file itself, which knows its links wherever they are.
  (void)readHostName(nearby, dos::NameUse::search);
  const std::optional<dos::DosPath> path = fileName(name);
  if (!path) return false;
  const std::optional<Directory> directory = walk_.find(path->directories);
  if (!directory) return false;
  const HostEntry* entry = walk_.index(*directory).regularEntry(path->file);
  return entry != nullptr && linkedMoreThanOnce(informationOf(pathIn(*directory, entry->hostName)));
}

void WindowsFiles::renameFile(const SjisText& oldName, const SjisText& newName) {
  if (oldName.empty() || newName.empty()) fail("Bad file name");
  const dos::DosPath from = readHostName(oldName, dos::NameUse::openOrRename);
  const dos::DosPath to = readHostName(newName, dos::NameUse::openOrRename);

  const Directory fromDir = walk_.require(from.directories);
  if (from.file.empty()) fail("File not found");  // a directory, not a file
  DirectoryIndex& fromIndex = walk_.index(fromDir);
  const HostEntry* source = fromIndex.regularEntry(from.file);
  if (source == nullptr) fail("File not found");
  const std::wstring fromHost = source->hostName;
  const std::wstring fromPath = pathIn(fromDir, fromHost);
  if (openFiles_.anyOpen()) {
    const UniqueHandle status(::CreateFileW(fromPath.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!status.valid()) windows_host::failWithLastError();
    if (openFiles_.isOpen(windows_host::identityOf(status.get()))) fail("File already open");
  }

  const Directory toDir = walk_.require(to.directories);
  if (to.file.empty()) fail("File already exists");  // the directory itself
  const bool sameDirectory = toDir.path == fromDir.path;
  DirectoryIndex& toIndex = sameDirectory ? fromIndex : walk_.index(toDir);
  // Any entry of the name, in any case and of any kind, holds it; only the
  // file itself under a name of its own does not stand in the way, and then
  // only the old name goes.
  if (toIndex.holds(to.file)) {
    const HostEntry* heldBy = toIndex.regularEntry(to.file);
    if (heldBy == nullptr) fail("File already exists");
    const std::wstring heldPath = pathIn(toDir, heldBy->hostName);
    if (heldPath == fromPath || !oneFile(fromPath, heldPath)) fail("File already exists");
    if (!::DeleteFileW(fromPath.c_str())) windows_host::failWithLastError();
    fromIndex.remove(from.file, fromHost);
    walk_.restamp(fromDir);
    return;
  }
  const std::wstring toHost = hostNameOf(to.file);

  // No MOVEFILE_REPLACE_EXISTING: the system refuses a taken name, the
  // short alias of another file's name included; no MOVEFILE_COPY_ALLOWED:
  // a move to another volume fails as "Rename across disks".
  if (!::MoveFileExW(fromPath.c_str(), pathIn(toDir, toHost).c_str(), 0)) windows_host::failWithLastError();
  fromIndex.remove(from.file, fromHost);
  if (const std::optional<std::string> dosName = windows_host::dosNameOf(toHost)) {
    toIndex.add(*dosName, HostEntry{toHost, EntryKind::regular});
  }
  walk_.restamp(fromDir);
  if (!sameDirectory) walk_.restamp(toDir);
}

void WindowsFiles::openLog(const SjisText& name) {
  const dos::DosPath path = readHostName(name, dos::NameUse::openOrRename);
  const Directory directory = walk_.require(path.directories);
  if (path.file.empty()) fail("Bad file name");
  closeLog();

  DirectoryIndex& index = walk_.index(directory);
  const HostEntry* listed = index.regularEntry(path.file);
  std::wstring host;
  if (listed != nullptr) {
    host = listed->hostName;
  } else {
    // Held by a directory or another kind of entry: not a file to write to.
    if (index.holds(path.file)) fail("Permission denied");
    host = hostNameOf(path.file);
  }
  // Others may read the log and append to it meanwhile (each line goes to
  // the end as it is then); nobody may rename or remove it.
  OpenedFile opened =
      openRegular(pathIn(directory, host), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  listed != nullptr ? OPEN_EXISTING : CREATE_NEW, "Permission denied", openFiles_);
  log_.start(std::move(opened.file));
  if (listed == nullptr) {
    // A new log goes into the index as the program's own renames do.
    if (const std::optional<std::string> dosName = windows_host::dosNameOf(host)) {
      index.add(*dosName, HostEntry{host, EntryKind::regular});
    }
    walk_.restamp(directory);
  }
  openFiles_.opened(OpenRole::log, opened.identity);
}

void WindowsFiles::logLine(const SjisText& line) { log_.writeLine(line.bytes()); }

TableEncoding WindowsFiles::startTable(UniqueHandle file, const FileIdentity& identity) {
  const bool utf8 = table_.start(windows_host::fileBlocks(std::move(file)), utf8ToSjis, windows_host::stopIfRequested);
  openFiles_.opened(OpenRole::table, identity);
  return utf8 ? TableEncoding::utf8 : TableEncoding::shiftJis;
}

TableEncoding WindowsFiles::openTable(const SjisText& name) {
  if (name.empty()) fail("Bad file name or number");
  const dos::DosPath path = readHostName(name, dos::NameUse::openOrRename);
  const Directory directory = walk_.require(path.directories);
  if (path.file.empty()) fail("File not found");  // a directory, not a file
  closeTable();

  const HostEntry* listed = walk_.index(directory).regularEntry(path.file);
  if (listed == nullptr) fail("File not found");
  // Others may go on writing to the table; nobody may rename or remove it
  // while it is read.
  OpenedFile opened = openRegular(pathIn(directory, listed->hostName), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  OPEN_EXISTING, "File not found", openFiles_);
  const FileIdentity identity = opened.identity;
  return startTable(std::move(opened.file), identity);
}

std::wstring WindowsFiles::fromCurrentDirectory(const std::string& hostPath) const {
  const std::wstring path = windows_host::utf8ToWide(hostPath).value_or(std::wstring());
  return isAbsolute(path) ? path : directory_ + L"\\" + path;
}

bool WindowsFiles::isHostFile(const std::string& hostPath) {
  if (hostPath.empty()) return false;
  const std::wstring path = fromCurrentDirectory(hostPath);
  // Links are followed: the user named the file.  A device (CON, NUL) is no
  // disk file.
  const UniqueHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  return ::GetFileInformationByHandle(file.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

TableEncoding WindowsFiles::openHostTable(const std::string& hostPath) {
  if (hostPath.empty()) fail("Bad file name or number");
  closeTable();
  const std::optional<std::wstring> wide = windows_host::utf8ToWide(hostPath);
  if (!wide || wide->empty()) fail("Bad file name");
  const std::wstring path = fromCurrentDirectory(hostPath);
  UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) windows_host::failWithLastError();
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) fail("File not found");
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) windows_host::failWithLastError();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) fail("File not found");
  const FileIdentity identity = windows_host::identityOf(file.get());
  if (openFiles_.isOpen(identity)) fail("File already open");
  return startTable(std::move(file), identity);
}

bool WindowsFiles::tableAtEnd() { return table_.atEnd(); }

SjisText WindowsFiles::readTableLine() { return table_.readLine(); }

void WindowsFiles::closeAll() {
  closeLog();
  closeTable();
}

}  // namespace volra

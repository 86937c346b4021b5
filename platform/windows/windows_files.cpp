#include "platform/windows/windows_files.h"

#include <optional>

#include "dos/dos_name.h"
#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_names.h"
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

}  // namespace

namespace windows_host {

FileIdentity identityOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) failWithLastError();
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace windows_host

WindowsFiles::WindowsFiles(std::wstring directory) : walk_(std::move(directory)) {}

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
  // Any entry of the name, in any case and of any kind, holds it.
  if (toIndex.holds(to.file)) fail("File already exists");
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
  OpenedFile opened = openRegular(pathIn(directory, host), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, listed != nullptr ? OPEN_EXISTING : CREATE_NEW,
                                  "Permission denied", openFiles_);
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

void WindowsFiles::openTable(const SjisText& name) {
  if (name.empty()) fail("Bad file name or number");
  const dos::DosPath path = readHostName(name, dos::NameUse::openOrRename);
  const Directory directory = walk_.require(path.directories);
  if (path.file.empty()) fail("File not found");  // a directory, not a file
  closeTable();

  const HostEntry* listed = walk_.index(directory).regularEntry(path.file);
  if (listed == nullptr) fail("File not found");
  // Others may go on writing to the table; nobody may rename or remove it
  // while it is read.
  OpenedFile opened = openRegular(pathIn(directory, listed->hostName), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, "File not found", openFiles_);
  const FileIdentity identity = opened.identity;
  table_.start(windows_host::fileBlocks(std::move(opened.file)));
  openFiles_.opened(OpenRole::table, identity);
}

bool WindowsFiles::tableAtEnd() { return table_.atEnd(); }

SjisText WindowsFiles::readTableLine() { return table_.readLine(); }

void WindowsFiles::closeAll() {
  closeLog();
  closeTable();
}

}  // namespace volra

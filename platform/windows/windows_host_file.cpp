#include "platform/windows/windows_host_file.h"

#include "platform/windows/windows_errors.h"

namespace volra::windows_host {
namespace {

using files::EntryKind;

std::uint64_t joined(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

DWORD clipped(std::size_t size) { return size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size); }

// What a read that failed means: the end (0), or a failure that ends the run.
std::size_t endOrFail(DWORD error) {
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
  failWithError(error);
}

std::uint64_t positionOf(HANDLE file) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  if (!::SetFilePointerEx(file, zero, &position, FILE_CURRENT)) failWithLastError();
  return static_cast<std::uint64_t>(position.QuadPart);
}

void moveTo(HANDLE file, std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(file, to, nullptr, FILE_BEGIN)) failWithLastError();
}

}  // namespace

EntryKind kindOf(DWORD attributes, DWORD reparseTag) {
  // A reparse point that names another place is a link.  A tag of 0 (no
  // tag reported) counts as one too; reparse points of other kinds (cloud
  // placeholders, deduplicated files) are what they hold.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag))) {
    return EntryKind::link;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::directory;
  constexpr DWORD kNeverOrdinary = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
  if ((attributes & kNeverOrdinary) != 0) return EntryKind::other;
  return EntryKind::regular;
}

files::EntryStatus statusOf(HANDLE h, KindRule rule) {
  if (::GetFileType(h) != FILE_TYPE_DISK) return files::EntryStatus{};  // "other", as it comes
  return diskFileStatusOf(h, rule);
}

files::EntryStatus diskFileStatusOf(HANDLE h, KindRule rule) {
  files::EntryStatus status;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) failWithLastError();
  status.identity = files::FileIdentity{info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow)};
  status.links = info.nNumberOfLinks;
  status.size = joined(info.nFileSizeHigh, info.nFileSizeLow);
  if (rule == KindRule::path) {
    status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::directory : EntryKind::regular;
    return status;
  }
  DWORD tag = 0;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Only a reparse point has a tag to ask for.
    FILE_ATTRIBUTE_TAG_INFO what{};
    if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &what, sizeof what)) failWithLastError();
    tag = what.ReparseTag;
  }
  status.kind = kindOf(info.dwFileAttributes, tag);
  return status;
}

std::size_t WindowsHostFile::read(char* buffer, std::size_t size) {
  DWORD n = 0;
  if (!::ReadFile(file_.get(), buffer, clipped(size), &n, nullptr)) return endOrFail(::GetLastError());
  return n;
}

std::size_t WindowsHostFile::readAt(std::uint64_t offset, char* buffer, std::size_t size) {
  const std::uint64_t position = positionOf(file_.get());
  OVERLAPPED where = at(offset);
  DWORD n = 0;
  const bool read = ::ReadFile(file_.get(), buffer, clipped(size), &n, &where) != 0;
  const DWORD error = read ? ERROR_SUCCESS : ::GetLastError();
  moveTo(file_.get(), position);
  return read ? n : endOrFail(error);
}

bool WindowsHostFile::seek(std::uint64_t offset) {
  if (::GetFileType(file_.get()) != FILE_TYPE_DISK) return false;
  moveTo(file_.get(), offset);
  return true;
}

std::size_t WindowsHostFile::append(std::string_view bytes) {
  // Both offsets all ones: at the end of the file, wherever that is now.
  OVERLAPPED atEnd{};
  atEnd.Offset = atEnd.OffsetHigh = 0xFFFFFFFF;
  DWORD n = 0;
  if (!::WriteFile(file_.get(), bytes.data(), clipped(bytes.size()), &n, &atEnd)) failWithLastError();
  // A write that takes nothing and reports nothing: the disk is full.
  if (n == 0 && !bytes.empty()) failWithError(ERROR_DISK_FULL);
  return n;
}

void WindowsHostFile::truncate(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(file_.get(), FileEndOfFileInfo, &end, sizeof end)) failWithLastError();
}

std::optional<std::string> WindowsHostFile::sync() {
  // FlushFileBuffers refuses a handle without write access.
  if (!writable_ || ::FlushFileBuffers(file_.get())) return std::nullopt;
  return messageForError(::GetLastError());
}

}  // namespace volra::windows_host

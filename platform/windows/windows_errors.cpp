/*
 * Turns Windows error codes into text, either to end a run or to show the system's own wording. A
 * failure passes from failWithLastError to failWithError, which maps the code through
 * messageForError and throws the result. systemReason stands apart from that path and throws no
 * RunFailure. Nothing is stored between calls, but failWithLastError must run before another API
 * call can change the thread's last error.
 */
#include "platform/windows/windows_errors.h"

#include <optional>

#include "platform/windows/windows_charset.h"
#include "text/run_stop.h"

namespace volra::windows_host {

std::string messageForError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return "File not found";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME:
      return "Path not found";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return "File already exists";
    case ERROR_NOT_SAME_DEVICE:
      return "Rename across disks";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_USER_MAPPED_FILE:
      return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return "Disk full";
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_MEDIA_CHANGED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_SEM_TIMEOUT:
      return "Disk not ready";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_NO_UNICODE_TRANSLATION:
      return "Bad file name";
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return "Device unavailable";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Too many files";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Out of memory";
    case ERROR_INVALID_HANDLE:
      return "Bad file number";
    default:  // ERROR_CRC, ERROR_SECTOR_NOT_FOUND, ERROR_READ_FAULT, ERROR_IO_DEVICE and the rest
      return "Disk-media error";
  }
}

std::string systemReason(DWORD error) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast. Inserts such
  // as %1 stay as they are, because no arguments are passed for them.
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // On failure n is 0 and text is still null, so the empty literal keeps a null pointer out of the
  // constructor. The copy must come before LocalFree.
  std::wstring words(text != nullptr ? text : L"", n);
  if (text != nullptr) ::LocalFree(text);
  // "Access is denied.\r\n" becomes "Access is denied".
  while (!words.empty() &&
         (words.back() == L'.' || words.back() == L' ' || words.back() == L'\r' || words.back() == L'\n')) {
    words.pop_back();
  }
  const std::optional<std::string> reason = wideToUtf8(words);
  // Catches a failed conversion as well as an empty text.
  if (!reason || reason->empty()) return "Windows error " + std::to_string(error);
  return *reason;
}

void failWithError(DWORD error) { throw RunFailure{messageForError(error)}; }

void failWithLastError() { failWithError(::GetLastError()); }

}  // namespace volra::windows_host

#pragma once
// The DOS failure message for a Windows error code.  Windows side of the
// platform.

#include <windows.h>

#include <string>

namespace volra::windows_host {

// "Permission denied" for access denied, a sharing or lock violation and a
// write-protected disk; "Rename across disks" for ERROR_NOT_SAME_DEVICE;
// "Disk full", "Disk not ready", "File not found", "Path not found", "File
// already exists", "Bad file name", "Device unavailable" for their own codes;
// "Disk-media error" for a damaged medium and any code without a closer
// message.
[[nodiscard]] std::string messageForError(DWORD error);

// Throw RunFailure with messageForError of error, or of GetLastError().
[[noreturn]] void failWithError(DWORD error);
[[noreturn]] void failWithLastError();

}  // namespace volra::windows_host

#pragma once
// The DOS failure message for a Windows error code, and the system's own
// words for one.  Windows side of the platform.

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

// The system's own words for error (FormatMessage's, in the user's
// language), in UTF-8 without the full stop and line end they come with;
// "Windows error " and its number when the system has none.
[[nodiscard]] std::string systemReason(DWORD error);

// Throw RunFailure with messageForError of error, or of GetLastError().
[[noreturn]] void failWithError(DWORD error);
[[noreturn]] void failWithLastError();

}  // namespace volra::windows_host

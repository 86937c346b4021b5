#pragma once
// Which DOS names Windows lets the program use, and the DOS name each host
// entry is seen under.  Windows side of the platform.

#include <optional>
#include <string>
#include <string_view>

#include "dos/dos_name.h"

namespace volra::windows_host {

// True when the component (upper case, as the name rules leave it) names a
// device wherever it stands: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// each with any extension ("NUL.TXT"), and CONIN$ and CONOUT$.
[[nodiscard]] bool isDeviceName(std::string_view component);

// Fails with "Path not found" when a component of path is a device name: the
// device lies outside the current directory, as a name that climbs above it
// does.
void refuseDeviceNames(const dos::DosPath& path);

// The DOS name a host entry is seen under: the upper-case code page 932 form
// of its name, or nothing when it has none, is no stored 8.3 name, or is a
// device name (the entry is then invisible).  Never an entry's short alias
// ("LONGFI~1.TXT"): only the name it was given.
[[nodiscard]] std::optional<std::string> dosNameOf(std::wstring_view hostName);

}  // namespace volra::windows_host

#pragma once
// Which names Windows keeps for its devices wherever they stand.  Windows
// side of the platform.

#include <string_view>

namespace volra::windows_host {

// True when the component (upper case, as the name rules leave it) names a
// device wherever it stands: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// each with any extension ("NUL.TXT"), and CONIN$ and CONOUT$.
[[nodiscard]] bool isDeviceName(std::string_view component);

}  // namespace volra::windows_host

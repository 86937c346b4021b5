/*
 * Decides by what stands before a component's first dot, so NUL.A.B is judged as NUL.
 */
#include "platform/windows/windows_names.h"

#include <array>

namespace volra::windows_host {

bool isDeviceName(std::string_view component) {
  const std::string_view base = component.substr(0, component.find('.'));
  static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kDevices) {
    if (base == device) return true;
  }
  // The size check comes first, so base[3] is never read past the end.
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

}  // namespace volra::windows_host

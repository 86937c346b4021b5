#include "platform/windows/windows_names.h"

#include <array>

#include "platform/windows/windows_charset.h"
#include "text/run_stop.h"
#include "text/sjis_text.h"

namespace volra::windows_host {

bool isDeviceName(std::string_view component) {
  const std::string_view base = component.substr(0, component.find('.'));
  static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kDevices) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

void refuseDeviceNames(const dos::DosPath& path) {
  for (const std::string& directory : path.directories) {
    if (isDeviceName(directory)) throw RunFailure{"Path not found"};
  }
  if (!dos::hasWildcards(path.file) && isDeviceName(path.file)) throw RunFailure{"Path not found"};
}

std::optional<std::string> dosNameOf(std::wstring_view hostName) {
  if (hostName == L"." || hostName == L"..") return std::nullopt;
  const std::optional<std::string> sjis = wideToCp932(hostName);
  if (!sjis) return std::nullopt;
  const SjisText dosName = toUpper(SjisText(*sjis));
  if (!dos::isStoredName(dosName.view()) || isDeviceName(dosName.view())) return std::nullopt;
  return dosName.bytes();
}

}  // namespace volra::windows_host

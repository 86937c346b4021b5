#include "dos/command_tail.h"

#include <algorithm>
#include <string_view>

namespace volra::dos {

SjisText commandTail(const std::vector<std::string>& sjisWords) {
  std::string tail;
  for (std::size_t i = 0; i < sjisWords.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += sjisWords[i];
  }
  const std::size_t end = tail.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string::npos) tail.resize(end);
  tail.erase(0, std::min(tail.find_first_not_of(' '), tail.size()));
  for (std::size_t i = 0; i < tail.size(); i += charBytesAt(tail, i)) {
    const auto b = static_cast<unsigned char>(tail[i]);
    if (b >= 'a' && b <= 'z') tail[i] = static_cast<char>(b - 'a' + 'A');
  }
  return SjisText(tail);
}

}  // namespace volra::dos

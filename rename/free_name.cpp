#include "rename/free_name.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace volra {

SjisText numberedName(const SjisText& name, int k) {
  const SjisText upper = toUpper(name);
  std::string_view base = upper.view();
  // The counter replaces everything from the first "."; a "." in the first
  // byte stays, so that the name "." is not cut to nothing.
  // Deliberate, as in the MS-DOS tool: "." thus gives "..000", which the file system refuses, ending the run.
  const std::size_t dot = base.find('.');
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  std::string numbered;
  numbered.reserve(base.size() + 4);
  numbered.append(base);
  if (k >= 0 && k <= 999) {
    const char digits[] = {'.', static_cast<char>('0' + k / 100), static_cast<char>('0' + k / 10 % 10),
                           static_cast<char>('0' + k % 10)};
    numbered.append(digits, sizeof digits);
  } else {
    char digits[16];
    std::snprintf(digits, sizeof digits, ".%03d", k);
    numbered.append(digits);
  }
  return SjisText(numbered);
}

FreeName freeName(ConsoleServices& console, FileServices& files, const SjisText& name) {
  SjisText upper = toUpper(name);
  if (files.findFile(upper).empty()) return FreeName{std::move(upper), false};

  console.setColour(Colour::yellow);
  console.writeText("Find a same filename . ");
  console.writeLine("");
  console.setColour(Colour::white);

  // numberedName for each k, made once and given each number in turn.
  std::string numbered = numberedName(upper, 0).bytes();
  const std::size_t digits = numbered.size() - 3;
  SjisText candidate;
  for (int k = 0; k <= kLastNumber; ++k) {
    numbered[digits] = static_cast<char>('0' + k / 100);
    numbered[digits + 1] = static_cast<char>('0' + k / 10 % 10);
    numbered[digits + 2] = static_cast<char>('0' + k % 10);
    candidate = SjisText(numbered);
    // Taken only when the search returns this very name: a candidate with a
    // directory part never comes back as itself and so counts as free.
    if (!files.holdsFile(candidate)) {
      const bool taken = !files.findFile(candidate).empty();
      return FreeName{std::move(candidate), taken};
    }
  }
  return FreeName{std::move(candidate), true};  // BASE.128, taken
}

}  // namespace volra

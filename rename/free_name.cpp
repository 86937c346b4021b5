#include "rename/free_name.h"

#include <cstdio>

namespace volra {

SjisText numberedName(const SjisText& name, int k) {
  SjisText base = toUpper(name);
  // The counter replaces everything from the first "."; a "." in the first
  // byte stays, so that the name "." is not cut to nothing.
  // Deliberate, as in the MS-DOS tool: "." thus gives "..000", which the file system refuses, ending the run.
  const int dot = byteFind(base, ".");
  if (dot > 1) base = byteLeft(base, dot - 1);
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", k);
  return base + SjisText(".") + SjisText(digits);
}

SjisText freeName(ConsoleServices& console, FileServices& files, const SjisText& name) {
  const SjisText upper = toUpper(name);
  if (files.findFile(upper).empty()) return upper;

  console.setColour(Colour::yellow);
  console.writeText("Find a same filename . ");
  console.writeLine("");
  console.setColour(Colour::white);

  SjisText candidate;
  for (int k = 0; k <= kLastNumber; ++k) {
    candidate = numberedName(upper, k);
    // Taken only when the search returns this very name: a candidate with a
    // directory part never comes back as itself and so counts as free.
    if (files.findFile(candidate) != candidate) return candidate;
  }
  return candidate;  // BASE.128, taken: the caller finds it so and renames nothing
}

}  // namespace volra

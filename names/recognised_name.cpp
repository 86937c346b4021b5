#include "names/recognised_name.h"

namespace volra {
namespace {

// The known extensions.  An extension counts as known when it occurs anywhere
// in this text, not only as a whole entry: "C", "ZH" and the empty text pass.
const SjisText kExtensionList("LZH EXE COM BAT DAT ARC PAK ZIP BDF DBF SYS TXT JPG");
// Characters that end the stem when the base is scanned from its end.
const SjisText kSeparators("()/|>[]: ");

constexpr int kBaseChars = 8;
constexpr int kExtChars = 3;
constexpr int kStemBytes = 8;
constexpr int kExtBytes = 3;

bool isSeparator(const SjisText& character) { return charFind(kSeparators, character) != 0; }

// Marks that may stand before a name ("+NAME.LZH"); one of them is dropped.
bool beginsWithMark(const SjisText& s) { return !s.empty() && (s.at(0) == '-' || s.at(0) == '+' || s.at(0) == '*'); }

}  // namespace

void replaceAll(SjisText& target, const SjisText& find, const SjisText& replacement) {
  int p = charFind(target, find);
  while (p != 0) {
    // Deliberate, as in the MS-DOS tool: going on at a is exact only because "_" is as long as "*" and "?".
    const int a = p + charLength(find);
    target = charMid(target, 1, p - 1) + replacement + charMid(target, a, charLength(target) - a + 1);
    p = charFind(target, find, a);
  }
}

SjisText recognisedName(const SjisText& nameWord, const SjisText& nextWord) {
  SjisText name = nameWord;
  int p = charFind(name, ".");
  if (p == 0) {
    // A name written with a blank before its extension ("FOO .LZH") arrives
    // as two words.
    name = name + nextWord;
    p = charFind(name, ".");
  }

  // Without a ".", p is 0 and the first three characters stand for the
  // extension.
  SjisText ext = charMid(name, p + 1, kExtChars);
  if (charFind(kExtensionList, ext) == 0) return SjisText();

  // At most the last eight characters before the "."; the whole name when
  // there is none (a length of -1 takes the rest).
  const SjisText base = p > kBaseChars ? charMid(name, p - kBaseChars, kBaseChars) : charMid(name, 1, p - 1);

  // The tail of the base after its last separator, taken character by
  // character so that a trail byte such as the "[" of "ー" is no separator.
  SjisText stem;
  for (int i = charLength(base); i >= 1; --i) {
    const SjisText c = charMid(base, i, 1);
    if (isSeparator(c)) break;
    stem = c + stem;
  }

  if (beginsWithMark(stem)) stem = byteMid(stem, 2, SjisText::kMaxBytes);
  stem = byteLeft(stem, kStemBytes);
  // Wildcards are no part of a stored name; "_" keeps the length, so the
  // replacement is exact.
  replaceAll(stem, "*", "_");
  replaceAll(stem, "?", "_");
  ext = byteLeft(ext, kExtBytes);
  return stem + SjisText(".") + ext;
}

}  // namespace volra

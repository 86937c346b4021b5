#include "names/recognised_name.h"

#include <string_view>

namespace volra {
namespace {

// The known extensions.  An extension counts as known when it occurs anywhere
// in this text, not only as a whole entry: "C", "ZH" and the empty text pass.
const SjisText kExtensionList("LZH EXE COM BAT DAT ARC PAK ZIP BDF DBF SYS TXT JPG");
// Characters that end the stem when the base is scanned from its end; all of
// them single bytes.
constexpr std::string_view kSeparators = "()/|>[]: ";

constexpr int kBaseChars = 8;
constexpr int kExtChars = 3;
constexpr int kStemBytes = 8;
constexpr int kExtBytes = 3;

// The tail of base after its last separator: the characters a scan from the
// end takes before it meets one.  Found in one pass from the start, since only
// that tells a trail byte such as the "[" of "ー" from a separator; a lone lead
// byte at the end is no character (charLength) and stays out.
SjisText stemOf(const SjisText& base) {
  const std::string_view text = base.view();
  std::size_t from = 0;
  std::size_t to = 0;
  while (to < text.size()) {
    const std::size_t n = charBytesAt(text, to);
    if (n == 1 && isLeadByte(static_cast<unsigned char>(text[to]))) break;
    if (n == 1 && kSeparators.find(text[to]) != std::string_view::npos) from = to + 1;
    to += n;
  }
  return SjisText(text.substr(from, to - from));
}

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

  SjisText stem = stemOf(base);
  if (beginsWithMark(stem)) stem = byteMid(stem, 2, SjisText::kMaxBytes);
  // Whole characters: a double-byte character across the eighth byte goes, so
  // that no lone lead byte takes the "." after it (the MS-DOS tool split it).
  stem = byteLeftWhole(stem, kStemBytes);
  // Wildcards are no part of a stored name; "_" keeps the length, so the
  // replacement is exact.
  replaceAll(stem, "*", "_");
  replaceAll(stem, "?", "_");
  ext = byteLeft(ext, kExtBytes);
  return stem + SjisText(".") + ext;
}

}  // namespace volra

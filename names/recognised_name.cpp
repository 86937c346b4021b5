#include "names/recognised_name.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace volra {
namespace {

// The known extensions.  An extension counts as known when it occurs anywhere
// in this text, not only as a whole entry: "C", "ZH" and the empty text pass.
constexpr std::string_view kExtensionList = "LZH EXE COM BAT DAT ARC PAK ZIP BDF DBF SYS TXT JPG";
// Characters that end the stem when the base is scanned from its end; all of
// them single bytes: ( ) / | > [ ] : and the blank.
constexpr bool isSeparator(char c) {
  switch (c) {
    case '(':
    case ')':
    case '/':
    case '|':
    case '>':
    case '[':
    case ']':
    case ':':
    case ' ':
      return true;
    default:
      return false;
  }
}

constexpr int kBaseChars = 8;
constexpr int kExtChars = 3;
constexpr int kStemBytes = 8;
constexpr int kExtBytes = 3;

const SjisText kStar("*");
const SjisText kQuestionMark("?");
const SjisText kUnderscore("_");

// The parts of a name that the recognised name is made from.
struct NameParts {
  bool hasDot = false;
  // At most the last eight characters before the first "." on a character
  // boundary; the whole name when there is none.
  std::string_view base;
  // Up to three characters after that ".", or the first three of the name
  // when there is none.
  std::string_view ext;
};

// Up to `chars` characters of s from byte offset `from` (a character
// boundary), a lone lead byte at the end counting as one (charMid).
std::string_view charsFrom(std::string_view s, std::size_t from, int chars) {
  std::size_t to = from;
  for (int c = 0; c < chars && to < s.size(); ++c) to += charBytesAt(s, to);
  return s.substr(from, to - from);
}

// One pass over the name from its start, as charFind steps it: the "." is
// looked for at character boundaries only, and the starts of the last
// kBaseChars characters before it are kept for the base.
NameParts partsOf(std::string_view name) {
  std::size_t starts[kBaseChars] = {};
  std::size_t count = 0;  // characters before the "."
  std::size_t i = 0;
  while (i < name.size() && name[i] != '.') {
    starts[count % kBaseChars] = i;
    ++count;
    i += charBytesAt(name, i);
  }
  NameParts parts;
  if (i < name.size()) {
    parts.hasDot = true;
    // The oldest kept start is that of the eighth character before the ".".
    const std::size_t from = count > kBaseChars ? starts[count % kBaseChars] : 0;
    parts.base = name.substr(from, i - from);
    parts.ext = charsFrom(name, i + 1, kExtChars);
  } else {
    parts.base = name;
    parts.ext = charsFrom(name, 0, kExtChars);
  }
  return parts;
}

// The tail of base after its last separator: the characters a scan from the
// end takes before it meets one.  Found in one pass from the start, since only
// that tells a trail byte such as the "[" of "ー" from a separator; a lone lead
// byte at the end is no character (charLength) and stays out.
std::string_view stemOf(std::string_view text) {
  std::size_t from = 0;
  std::size_t to = 0;
  while (to < text.size()) {
    const std::size_t n = charBytesAt(text, to);
    if (n == 1 && isLeadByte(static_cast<unsigned char>(text[to]))) break;
    if (n == 1 && isSeparator(text[to])) from = to + 1;
    to += n;
  }
  return text.substr(from, to - from);
}

// A stem without a "*" or "?" byte has nothing for the wildcard replacement.
bool hasWildcardByte(std::string_view s) {
  for (const char c : s) {
    if (c == '*' || c == '?') return true;
  }
  return false;
}

// Marks that may stand before a name ("+NAME.LZH"); one of them is dropped.
bool beginsWithMark(std::string_view s) { return !s.empty() && (s[0] == '-' || s[0] == '+' || s[0] == '*'); }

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
  NameParts parts = partsOf(nameWord.view());
  SjisText joined;
  if (!parts.hasDot) {
    // A name written with a blank before its extension ("FOO .LZH") arrives
    // as two words.  The join is read again from its start: a lone lead byte
    // at the end of the name word takes the first byte of the next word.
    joined = nameWord + nextWord;
    parts = partsOf(joined.view());
  }
  // An extension counts as known when it occurs anywhere in the list; the
  // list is ASCII, so every byte of it begins a character and a plain search
  // is the character-wise one.
  if (kExtensionList.find(parts.ext) == std::string_view::npos) return SjisText();

  std::string_view stem = stemOf(parts.base);
  if (beginsWithMark(stem)) stem.remove_prefix(1);
  // Whole characters: a double-byte character across the eighth byte goes, so
  // that no lone lead byte takes the "." after it (the MS-DOS tool split it).
  stem = stem.substr(0, wholeCharBytes(stem, kStemBytes));
  // Wildcards are no part of a stored name; "_" keeps the length, so the
  // replacement is exact.
  SjisText clean(stem);
  if (hasWildcardByte(stem)) {
    replaceAll(clean, kStar, kUnderscore);
    replaceAll(clean, kQuestionMark, kUnderscore);
  }
  const std::string_view ext = parts.ext.substr(0, kExtBytes);
  std::string name;
  name.reserve(clean.view().size() + 1 + ext.size());
  name.append(clean.view()).append(1, '.').append(ext);
  return SjisText(std::move(name));
}

}  // namespace volra

#include "names/recognised_name.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/byte_scan.h"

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
  NameParts parts;
  // Up to the first "." or the first byte above 0x7F every byte is a
  // character of its own, and so a "." found there is on a boundary.
  const std::size_t plain = byte_scan::findByteOrHigh(name, 0, '.');
  if (plain == name.size() || name[plain] == '.') {
    const std::size_t dot = plain;
    if (dot < name.size()) {
      parts.hasDot = true;
      const std::size_t from = dot > kBaseChars ? dot - kBaseChars : 0;
      parts.base = name.substr(from, dot - from);
      parts.ext = charsFrom(name, dot + 1, kExtChars);
    } else {
      parts.base = name;
      parts.ext = name.substr(0, kExtChars);
    }
    return parts;
  }
  std::size_t starts[kBaseChars] = {};
  std::size_t count = 0;  // characters before the "."
  std::size_t i = 0;
  while (i < name.size() && name[i] != '.') {
    starts[count % kBaseChars] = i;
    ++count;
    i += charBytesAt(name, i);
  }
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
  if (byte_scan::findHigh(text, 0) == text.size()) {
    // Every byte is a character of its own: the stem begins after the last
    // separator.
    std::size_t from = text.size();
    while (from > 0 && !isSeparator(text[from - 1])) --from;
    return text.substr(from);
  }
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

// The three-byte runs of the extension list, each as a number, in order.
constexpr std::uint32_t tripleOf(std::string_view s) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8 | static_cast<unsigned char>(s[2]);
}
constexpr auto kExtensionTriples = [] {
  std::array<std::uint32_t, kExtensionList.size() - 2> triples{};
  for (std::size_t i = 0; i < triples.size(); ++i) triples[i] = tripleOf(kExtensionList.substr(i, 3));
  std::sort(triples.begin(), triples.end());
  return triples;
}();

// True when ext occurs anywhere in the list.  An extension of three bytes,
// as nearly all are, is looked up among the list's runs of three bytes.
bool isKnownExtension(std::string_view ext) {
  if (ext.size() != 3) return kExtensionList.find(ext) != std::string_view::npos;
  return std::binary_search(kExtensionTriples.begin(), kExtensionTriples.end(), tripleOf(ext));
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

SjisText recognisedName(std::string_view nameWord, std::string_view nextWord) {
  NameParts parts = partsOf(nameWord);
  SjisText joined;
  if (!parts.hasDot) {
    // A name written with a blank before its extension ("FOO .LZH") arrives
    // as two words.  The join is read again from its start: a lone lead byte
    // at the end of the name word takes the first byte of the next word.  A
    // join longer than a text can be is an error.
    joined = SjisText(std::string(nameWord).append(nextWord));
    parts = partsOf(joined.view());
  }
  // An extension counts as known when it occurs anywhere in the list; the
  // list is ASCII, so every byte of it begins a character and a plain search
  // is the character-wise one.
  if (!isKnownExtension(parts.ext)) return SjisText();

  std::string_view stem = stemOf(parts.base);
  if (beginsWithMark(stem)) stem.remove_prefix(1);
  // Whole characters: a double-byte character across the eighth byte goes, so
  // that no lone lead byte takes the "." after it (the MS-DOS tool split it).
  stem = stem.substr(0, wholeCharBytes(stem, kStemBytes));
  // The stem is at most eight bytes, and replacing its wildcards makes it
  // no longer.
  char name[kStemBytes + 1 + kExtBytes];
  std::size_t size = 0;
  bool wildcardByte = false;  // a "*" or "?" byte, perhaps a second byte
  for (const char c : stem) {
    name[size++] = c;
    wildcardByte = wildcardByte || c == '*' || c == '?';
  }
  if (wildcardByte) {
    // Wildcards are no part of a stored name; "_" keeps the length, so the
    // replacement is exact.
    SjisText clean(stem);
    replaceAll(clean, kStar, kUnderscore);
    replaceAll(clean, kQuestionMark, kUnderscore);
    size = 0;
    for (const char c : clean.view()) name[size++] = c;
  }
  const std::string_view ext = parts.ext.substr(0, kExtBytes);
  name[size++] = '.';
  for (const char c : ext) name[size++] = c;
  return SjisText(std::string_view(name, size));
}

}  // namespace volra

#include "dos/dos_name.h"

#include <algorithm>
#include <optional>

#include "text/run_stop.h"

namespace volra::dos {
namespace {

constexpr std::size_t kNameBytes = 8;
constexpr std::size_t kExtensionBytes = 3;
constexpr std::string_view kRefused = "\"+,:;<=>[]|";
// The full name counts from the root of a drive: "C:\".
constexpr std::size_t kDrivePrefix = 3;

const char* const kBadFileName = "Bad file name";

// The longest prefix of s of at most `limit` bytes that ends on a character
// boundary.
std::size_t wholeCharsWithin(std::string_view s, std::size_t limit) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = i + charBytesAt(s, i);
    if (next > limit) break;
    i = next;
  }
  return i;
}

// Byte offsets of the single-byte "." characters of s.
std::vector<std::size_t> dotsOf(std::string_view s) {
  std::vector<std::size_t> dots;
  for (std::size_t i = 0; i < s.size(); i += charBytesAt(s, i)) {
    if (s[i] == '.' && charBytesAt(s, i) == 1) dots.push_back(i);
  }
  return dots;
}

bool isRefusedByte(unsigned char b, NameUse use) {
  if (b < 0x20) return true;
  if (kRefused.find(static_cast<char>(b)) != std::string_view::npos) return true;
  return use == NameUse::openOrRename && (b == '*' || b == '?');
}

// The 8.3 form of one component that is neither empty nor "." nor "..", or
// nothing when the rules refuse it.  The component's bytes have already been
// checked for refused characters.
std::optional<std::string> shapeComponent(std::string_view part) {
  const std::vector<std::size_t> dots = dotsOf(part);
  if (!dots.empty() && dots.front() == 0) return std::nullopt;  // ".LZH", "..000"
  if (dots.size() > 1) return std::nullopt;
  std::string_view name = part;
  std::string_view extension;
  if (dots.size() == 1) {
    if (dots.front() > kNameBytes) return std::nullopt;
    name = part.substr(0, dots.front());
    extension = part.substr(dots.front() + 1);
  } else if (part.size() > kNameBytes) {
    name = part.substr(0, wholeCharsWithin(part, kNameBytes));
    extension = part.substr(name.size());
  }
  extension = extension.substr(0, wholeCharsWithin(extension, kExtensionBytes));
  std::string shaped(name);
  if (!extension.empty()) {
    shaped += '.';
    shaped += extension;
  }
  return shaped;
}

// The components of s, split at single-byte "\" and "/".
std::vector<std::string> splitComponents(std::string_view s) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = charBytesAt(s, i);
    if (len == 1 && (s[i] == '\\' || s[i] == '/')) {
      parts.emplace_back();
    } else {
      parts.back().append(s.substr(i, len));
    }
    i += len;
  }
  return parts;
}

bool isDotOrDotDot(std::string_view part) { return part == "." || part == ".."; }

// The bytes a plain stored name is made of, besides the one ".".
constexpr std::string_view kPlainMarks = "!#$%&'()-@^_`{}~";

// For each byte: its upper-case form when it is a plain byte, else 0.
struct PlainBytes {
  char upper[256] = {};
  constexpr PlainBytes() {
    for (int c = 'A'; c <= 'Z'; ++c) upper[c] = upper[c - 'A' + 'a'] = static_cast<char>(c);
    for (int c = '0'; c <= '9'; ++c) upper[c] = static_cast<char>(c);
    for (char c : kPlainMarks) upper[static_cast<unsigned char>(c)] = c;
  }
};
constexpr PlainBytes kPlainBytes;

bool isPlainByte(char c) { return kPlainBytes.upper[static_cast<unsigned char>(c)] != 0; }

// Name (8) and extension (3) fields padded with blanks; in a pattern "*" fills
// the rest of its field with "?".
std::string fcbFields(std::string_view s, bool pattern) {
  std::string fields(kNameBytes + kExtensionBytes, ' ');
  const std::vector<std::size_t> dots = dotsOf(s);
  const std::size_t dot = dots.empty() ? s.size() : dots.front();
  auto fill = [&](std::string_view field, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < field.size() && i < width; ++i) {
      if (pattern && field[i] == '*' && charBytesAt(field, i) == 1) {
        for (std::size_t j = i; j < width; ++j) fields[at + j] = '?';
        return;
      }
      if (charBytesAt(field, i) == 2) {
        fields[at + i] = field[i];
        if (i + 1 < width) fields[at + i + 1] = field[i + 1];
        ++i;
        continue;
      }
      fields[at + i] = field[i];
    }
  };
  fill(s.substr(0, dot), 0, kNameBytes);
  if (dot < s.size()) fill(s.substr(dot + 1), kNameBytes, kExtensionBytes);
  return fields;
}

}  // namespace

bool namesDirectory(std::string_view name) {
  const std::string last = splitComponents(name).back();
  return last.empty() || isDotOrDotDot(last);
}

ShortName plainStoredShortName(std::string_view name) {
  ShortName upper;
  const std::size_t size = name.size();
  if (size == 0 || size > kMaxStoredNameBytes) return upper;
  std::size_t dot = size;
  for (std::size_t i = 0; i < size; ++i) {
    char c = kPlainBytes.upper[static_cast<unsigned char>(name[i])];
    if (c == 0) {
      if (name[i] != '.' || dot != size) return upper;
      dot = i;
      c = '.';
    }
    upper.bytes[i] = c;
  }
  if (dot == 0 || dot > kNameBytes) return upper;
  if (dot < size && (dot + 1 == size || size - dot - 1 > kExtensionBytes)) return upper;
  upper.size = size;
  return upper;
}

bool isPlainText(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c == '.' || isPlainByte(c); });
}

DosPath readName(const SjisText& given, NameUse use) {
  // Nearly every name of a run is plain: one component, already 8.3.
  if (const ShortName plain = plainStoredShortName(given.view()); plain.size != 0) {
    return DosPath{{}, std::string(plain.view())};
  }
  return readNameByRules(given, use);
}

DosPath readNameByRules(const SjisText& given, NameUse use) {
  const std::string name = toUpper(given).bytes();
  if (name.size() >= 2 && name[0] >= 'A' && name[0] <= 'Z' && name[1] == ':') {
    throw RunFailure{"Device unavailable"};
  }
  for (std::size_t i = 0; i < name.size(); i += charBytesAt(name, i)) {
    if (charBytesAt(name, i) == 1 && isRefusedByte(static_cast<unsigned char>(name[i]), use)) {
      throw RunFailure{kBadFileName};
    }
  }

  // Every component is checked before any is resolved, so that a refused
  // name is reported as such wherever it points.
  std::vector<std::string> parts = splitComponents(name);
  const bool fromRoot = parts.size() > 1 && parts.front().empty();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string& part = parts[i];
    if (part.empty()) {
      if (i == 0 || i + 1 == parts.size()) continue;
      throw RunFailure{kBadFileName};
    }
    if (isDotOrDotDot(part)) continue;
    std::optional<std::string> shaped = shapeComponent(part);
    if (!shaped) throw RunFailure{kBadFileName};
    part = *shaped;
  }
  if (fromRoot) throw RunFailure{"Path not found"};

  DosPath path;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part == "..") {
      if (path.directories.empty()) throw RunFailure{"Path not found"};
      path.directories.pop_back();
    } else if (part.empty() || part == ".") {
      // the directory itself
    } else if (last) {
      path.file = part;
    } else {
      path.directories.push_back(part);
    }
  }

  std::size_t full = kDrivePrefix;
  for (const std::string& directory : path.directories) full += directory.size() + 1;
  if (path.file.empty() && !path.directories.empty()) --full;  // no separator after the last directory
  full += path.file.size();
  if (full > kMaxFullName) throw RunFailure{kBadFileName};
  return path;
}

bool isStoredName(std::string_view name) {
  if (const ShortName plain = plainStoredShortName(name); plain.size != 0 && plain.view() == name) return true;
  if (name.empty() || isDotOrDotDot(name)) return false;
  for (std::size_t i = 0; i < name.size(); i += charBytesAt(name, i)) {
    if (charBytesAt(name, i) != 1) continue;
    const auto b = static_cast<unsigned char>(name[i]);
    if (b == '\\' || b == '/' || isRefusedByte(b, NameUse::openOrRename)) return false;
  }
  const std::optional<std::string> shaped = shapeComponent(name);
  return shaped && *shaped == name;
}

bool hasWildcards(std::string_view component) {
  // A "*" or "?" that is a second byte is none; without either byte there is none at all.
  if (std::none_of(component.begin(), component.end(), [](char c) { return c == '*' || c == '?'; })) return false;
  for (std::size_t i = 0; i < component.size(); i += charBytesAt(component, i)) {
    if (charBytesAt(component, i) == 1 && (component[i] == '*' || component[i] == '?')) return true;
  }
  return false;
}

bool wildcardMatch(std::string_view pattern, std::string_view storedName) {
  const std::string want = fcbFields(pattern, true);
  const std::string have = fcbFields(storedName, false);
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

}  // namespace volra::dos

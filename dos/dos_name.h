#pragma once
// File names as the DOS file system reads them: upper case, 8 + 3 form,
// "\" or "/" between directories, wildcards.  Pure rules, no host calls: the
// file services of each platform, the files of a dry run and the test fake
// map the result onto a directory.
//
// The current directory is the root of everything the program may touch: a
// name is completed from it as if it were the root of drive C, and a name that
// starts at the root ("\A.LZH") or climbs above the current directory
// ("..\A.LZH") is refused, since the names come from the table file.
//
// Each byte is read with the lead-byte rule: a lead byte takes the byte after
// it as its second byte, even a "." or a "\", and such a pair is never a
// separator, a wildcard or a refused character (but see wildcardMatch).

#include <string>
#include <string_view>
#include <vector>

#include "text/sjis_text.h"

namespace volra::dos {

// What a name is given for: searching allows the wildcards "*" and "?" (in
// any component: the file services find no directory by them, so they match
// only in the last); opening and renaming refuse them.
enum class NameUse { search, openOrRename };

// A name read and completed.
struct DosPath {
  // Directories below the current directory, each an upper-case 8.3 component,
  // "." and ".." already resolved.
  std::vector<std::string> directories;
  // The last component, upper case and in 8.3 form (with wildcards when
  // searching); empty when the name stands for the directory itself (an empty
  // name, a name ending in a separator, a last component "." or "..").
  std::string file;
};

// The longest full name, counted as "C:\" plus the completed name.
inline constexpr std::size_t kMaxFullName = 129;

// Reads `name`: upper-cases it (toUpper), splits it into components, brings
// each to 8.3 form and resolves "." and "..".  A component of more than 8
// bytes without a "." is split by a "." after its eighth byte; an extension of
// more than 3 bytes is cut to 3 ("LONGFILENAME" -> "LONGFILE.NAM"); a trailing
// "." goes ("README." -> "README").  Neither cut splits a double-byte
// character: it falls wholly on the far side (the name keeps 7 bytes, the
// extension 2).
//
// Fails by throwing RunFailure:
// - "Device unavailable": a drive letter ("A:FOO.LZH"); the host has none.
// - "Bad file name": a control byte, one of  " + , : ; < = > [ ] |  (a colon
//   other than after a drive letter), a component beginning with "." followed
//   by more (".LZH", "..000"), a second "." in a component, nine or more bytes
//   before a ".", an empty component between two separators, a full name of
//   more than kMaxFullName bytes, or for NameUse::openOrRename "*" or "?".
// - "Path not found": a name that starts at the root or climbs above the
//   current directory; nothing outside it is ever named.
[[nodiscard]] DosPath readName(const SjisText& name, NameUse use);

// The longest stored name: an 8-byte stem, ".", a 3-byte extension.
inline constexpr std::size_t kMaxStoredNameBytes = 12;

// A name of at most kMaxStoredNameBytes bytes, held without allocation.
struct ShortName {
  char bytes[kMaxStoredNameBytes] = {};
  std::size_t size = 0;  // 0: no name
  [[nodiscard]] std::string_view view() const { return {bytes, size}; }
};

// The upper-case form of `name` when it is one component already in stored
// 8.3 form and made only of ASCII letters, digits and the marks
// !#$%&'()-@^_`{}~ (a stem of 1 to 8 of them, then optionally "." and an
// extension of 1 to 3): every rule of readName leaves such a name as it is,
// so readName and isStoredName answer it without applying them.  A ShortName
// of size 0 for any other name.  plainStoredShortName("foo.lzh") holds
// "FOO.LZH".
[[nodiscard]] ShortName plainStoredShortName(std::string_view name);
// True when `name` is made only of those letters, digits and marks and ".":
// such a name that plainStoredShortName refuses is, in any case, no stored
// name (isStoredName of its upper-case form is false).
[[nodiscard]] bool isPlainText(std::string_view name);
// readName with every rule applied in turn, plain names included: what
// readName gives for every name the shortcut does not take, and the reference
// the shortcut is checked against.
[[nodiscard]] DosPath readNameByRules(const SjisText& name, NameUse use);

// True when the last component of `name` is empty, "." or "..": such a name
// stands for a directory (a search then matches every file in it), never for
// a file.  Only the separators are read, so a name the rules would refuse gets
// an answer too.  namesDirectory("SUB\\..") is true, namesDirectory("A.LZH") false.
[[nodiscard]] bool namesDirectory(std::string_view name);

// True when `name` (Shift-JIS, already upper-cased) is a name the file system
// stores: one component, already in 8.3 form, free of every refused byte and
// wildcard.  Host entries whose names fail this are invisible.
[[nodiscard]] bool isStoredName(std::string_view name);

// True when the component holds "*" or "?" as a character of its own; as a
// second byte neither counts.
[[nodiscard]] bool hasWildcards(std::string_view component);

// DOS matching of a stored name against a pattern, field by field: name (8)
// and extension (3), each padded with blanks; "?" matches any byte, the blank
// padding included, and "*" fills the rest of its field with "?".  So "*"
// matches only names without an extension, "*.*" every name, "FOO?" both
// "FOO" and "FOOD".  The fields are compared byte by byte: a "*" that is a
// second byte fills nothing, but a "?" that is one matches any byte like the
// others (wildcardMatch("\x81?", "\x81X") is true).
[[nodiscard]] bool wildcardMatch(std::string_view pattern, std::string_view storedName);

}  // namespace volra::dos

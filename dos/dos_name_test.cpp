#include "dos/dos_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/plain_name.h"
#include "tests/support/sjis.h"
#include "text/run_stop.h"

namespace volra::dos {
namespace {

using testing::plainStoredName;
using testing::sjis;

// Byte patterns that sjis() cannot spell, or where a second byte is the point.
const std::string kSo = "\x83\x5C";     // "ソ": its second byte looks like "\"
const std::string kFullB = "\x82\x61";  // "Ｂ": its second byte looks like "a"
const std::string kLeadDot = "\x81.";   // a lead byte taking "." as its second byte
const std::string kLeadStar = "\x81*";  // ... and "*"

// The name shown readably in a failure: control and high bytes as \xNN.
std::string shown(const std::string& bytes) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (b < 0x20 || b >= 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::string joined(const DosPath& path) {
  std::string out;
  for (const std::string& d : path.directories) out += d + "\\";
  return out + "|" + path.file;
}

// ---- Accepted names --------------------------------------------------------

struct Accepted {
  std::string name;
  NameUse use;
  std::string expected;  // directories, each followed by "\", then "|" and the file
};

TEST(ReadNameTest, CompletesAndShapesAcceptedNames) {
  const std::vector<Accepted> cases = {
      {"foo.lzh", NameUse::openOrRename, "|FOO.LZH"},
      {"Foo.Lzh", NameUse::search, "|FOO.LZH"},
      {sjis("ｆｏｏ.txt"), NameUse::search, "|" + sjis("ＦＯＯ.TXT")},
      // the directory itself: every file of it when searching
      {"", NameUse::search, "|"},
      {".", NameUse::search, "|"},
      {"sub\\", NameUse::search, "SUB\\|"},
      {"SUB/", NameUse::search, "SUB\\|"},
      {"SUB\\.", NameUse::search, "SUB\\|"},
      {"SUB\\..", NameUse::search, "|"},
      // "\" and "/" both separate; "." and ".." resolve
      {"sub\\foo.lzh", NameUse::openOrRename, "SUB\\|FOO.LZH"},
      {"SUB/DEEP/FOO.LZH", NameUse::openOrRename, "SUB\\DEEP\\|FOO.LZH"},
      {".\\FOO.LZH", NameUse::openOrRename, "|FOO.LZH"},
      {"SUB\\..\\FOO.LZH", NameUse::openOrRename, "|FOO.LZH"},
      {"A\\B\\..\\..\\A\\FOO", NameUse::openOrRename, "A\\|FOO"},
      // the 8-byte split, the 3-byte cut and the trailing "."
      {"LONGFILENAME", NameUse::openOrRename, "|LONGFILE.NAM"},
      {"ABCDEFGHI", NameUse::openOrRename, "|ABCDEFGH.I"},
      {"LONGDIRECTORY\\X", NameUse::openOrRename, "LONGDIRE.CTO\\|X"},
      {"FOO.LZHX", NameUse::openOrRename, "|FOO.LZH"},
      {"ABCDEFGH.TXT", NameUse::openOrRename, "|ABCDEFGH.TXT"},
      {"README.", NameUse::openOrRename, "|README"},
      {"MY FILE.TXT", NameUse::openOrRename, "|MY FILE.TXT"},
      // double-byte characters: never split, never mistaken for "\", "." or a letter
      {sjis("ＡＢＣＤＥ"), NameUse::openOrRename, "|" + sjis("ＡＢＣＤ.Ｅ")},
      {"ABCDEFG" + sjis("Ｈ") + "I", NameUse::openOrRename, "|ABCDEFG." + sjis("Ｈ") + "I"},
      {"FOO.A" + sjis("Ｂ") + "C", NameUse::openOrRename, "|FOO.A" + sjis("Ｂ")},
      {"FOO.AB" + sjis("Ｃ"), NameUse::openOrRename, "|FOO.AB"},
      {kSo + ".txt", NameUse::openOrRename, "|" + kSo + ".TXT"},
      {"SUB\\" + kSo + kSo, NameUse::openOrRename, "SUB\\|" + kSo + kSo},
      {kFullB + ".txt", NameUse::openOrRename, "|" + kFullB + ".TXT"},
      {"AB" + kLeadDot + "CD", NameUse::openOrRename, "|AB" + kLeadDot + "CD"},
      {"ABCDEF" + kLeadDot + "GH", NameUse::openOrRename, "|ABCDEF" + kLeadDot + ".GH"},
      {kLeadStar + ".TXT", NameUse::openOrRename, "|" + kLeadStar + ".TXT"},
      {"FOO\x81", NameUse::openOrRename, "|FOO\x81"},
      // wildcards, when searching
      {"*.lzh", NameUse::search, "|*.LZH"},
      {"X2A?5123.*", NameUse::search, "|X2A?5123.*"},
      {"SUB\\*.*", NameUse::search, "SUB\\|*.*"},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE("name '" + shown(c.name) + "'");
    DosPath path;
    try {
      path = readName(SjisText(c.name), c.use);
    } catch (const RunFailure& failure) {
      ADD_FAILURE() << "refused with " << failure.message;
      continue;
    }
    EXPECT_EQ(shown(joined(path)), shown(c.expected));
  }
}

// The edges of the two lead-byte ranges, 0x81-0x9F and 0xE0-0xFC, each with
// a letter a to z after it: a lead byte keeps that letter as its second byte,
// any other byte leaves it a letter to upper-case.  "\x9F\x61" is the kanji
// of U+6B5B; upper-cased as a letter it would become "\x9F\x41", another
// kanji (U+8617), and name another file.
TEST(ReadNameTest, LeadByteRangeEdgesKeepTheSecondByte) {
  struct Edge {
    unsigned char first;
    bool lead;
  };
  const Edge edges[] = {{0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
                        {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false}};
  for (const Edge& e : edges) {
    for (const char second : {'a', 'q', 'z'}) {
      const std::string first(1, static_cast<char>(e.first));
      const auto upper = [](char c) { return static_cast<char>(c - 'a' + 'A'); };
      const std::string name = first + second + "x.lzh";
      const std::string expected = first + (e.lead ? second : upper(second)) + "X.LZH";
      SCOPED_TRACE("name '" + shown(name) + "'");
      EXPECT_EQ(shown(toUpper(SjisText(name)).bytes()), shown(expected));
      // The same after seven letters: the letter after the edge is then byte
      // 9, past the eight bytes the upper-casing may take at once.
      EXPECT_EQ(shown(toUpper(SjisText("abcdefg" + name)).bytes()), shown("ABCDEFG" + expected));
      EXPECT_EQ(shown(joined(readName(SjisText(name), NameUse::openOrRename))), shown("|" + expected));
    }
  }
}

// ---- Refused names ---------------------------------------------------------

struct Refused {
  std::string name;
  NameUse use;
  std::string message;
};

TEST(ReadNameTest, RefusesNamesWithTheirMessages) {
  const std::string bad = "Bad file name";
  const std::string noDrive = "Device unavailable";
  const std::string outside = "Path not found";
  std::vector<Refused> cases = {
      // drives: the host has none
      {"A:FOO.LZH", NameUse::search, noDrive},
      {"c:", NameUse::search, noDrive},
      {"z:\\X.LZH", NameUse::openOrRename, noDrive},
      // control bytes and refused characters, a colon other than after a drive
      {"FOO\x01.LZH", NameUse::search, bad},
      {"FOO\t", NameUse::search, bad},
      {"FO:O", NameUse::search, bad},
      {"1:FOO", NameUse::search, bad},
      {"SUB\\A:B", NameUse::search, bad},
      // components beginning with "." and followed by more
      {".LZH", NameUse::search, bad},
      {"..000", NameUse::openOrRename, bad},
      {"...", NameUse::search, bad},
      {"SUB\\.X", NameUse::search, bad},
      // a second ".", nine or more bytes before the "."
      {"A.B.C", NameUse::search, bad},
      {"ABCDEFGHI.TXT", NameUse::openOrRename, bad},
      {sjis("ＡＢＣＤＥ") + ".TXT", NameUse::openOrRename, bad},
      // an empty component between separators
      {"SUB\\\\FOO", NameUse::search, bad},
      // wildcards when opening or renaming
      {"FOO*.LZH", NameUse::openOrRename, bad},
      {"FOO.LZ?", NameUse::openOrRename, bad},
      // anything reaching outside the current directory, and a refused name
      // is reported as such wherever it points
      {"\\A.LZH", NameUse::openOrRename, outside},
      {"/A.LZH", NameUse::search, outside},
      {"\\", NameUse::search, outside},
      {"..\\A.LZH", NameUse::search, outside},
      {"..\\..\\A.LZH", NameUse::openOrRename, outside},
      {"SUB\\..\\..\\A.LZH", NameUse::openOrRename, outside},
      {"..", NameUse::search, outside},
      {"\\A+B", NameUse::search, bad},
  };
  for (char refused : std::string("\"+,;<=>[]|")) {
    cases.push_back({std::string("FO") + refused + "O.TXT", NameUse::search, bad});
  }
  for (const Refused& c : cases) {
    SCOPED_TRACE("name '" + shown(c.name) + "'");
    try {
      const DosPath path = readName(SjisText(c.name), c.use);
      ADD_FAILURE() << "accepted as " << shown(joined(path));
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.message, c.message);
    }
  }
}

// The full name counts as "C:\" plus the completed name, at most 129 bytes.
TEST(ReadNameTest, CountsTheCompletedNameAgainstTheLimit) {
  std::string thirteenDirectories;
  for (int i = 0; i < 13; ++i) thirteenDirectories += "ABCDEFGH\\";  // 117 bytes
  EXPECT_EQ(readName(SjisText(thirteenDirectories + "ABCDE.TXT"), NameUse::search).file, "ABCDE.TXT")
      << "3 + 117 + 9 = 129 bytes";
  EXPECT_THROW((void)readName(SjisText(thirteenDirectories + "ABCDEF.TXT"), NameUse::search), RunFailure)
      << "130 bytes";

  // Counted after completion: "." and ".." do not count, the 8.3 form does.
  std::string wandering;
  for (int i = 0; i < 40; ++i) wandering += "SUB\\..\\";
  EXPECT_EQ(readName(SjisText(wandering + "FOO.LZH"), NameUse::search).file, "FOO.LZH");
  std::string longNames;
  for (int i = 0; i < 9; ++i) longNames += "LONGDIRNAMES\\";  // each shaped to "LONGDIRN.AME"
  const DosPath shaped = readName(SjisText(longNames + "ABCDE.TXT"), NameUse::search);
  EXPECT_EQ(shaped.directories.size(), 9u) << "3 + 9 x 13 + 9 = 129 bytes";
  EXPECT_EQ(shaped.directories.front(), "LONGDIRN.AME");
  try {
    (void)readName(SjisText(longNames + "LONGDIRNAMES\\AB"), NameUse::search);
    ADD_FAILURE() << "3 + 10 x 13 + 2 bytes accepted";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.message, "Bad file name");
  }
}

TEST(NamesDirectoryTest, ReadsOnlyTheLastComponent) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {".", true},
      {"..", true},
      {"SUB\\", true},
      {"SUB/..", true},
      {"\\.", true},  // refused by readName, answered here
      {"A.LZH", false},
      {"SUB\\A.LZH", false},
      {"...", false},
      {"A" + kSo, false},  // the second byte of the last
                           // character is no separator
      {kLeadDot, false},
  };
  for (const auto& [name, isDirectory] : cases) {
    EXPECT_EQ(namesDirectory(name), isDirectory) << name;
  }
}

// ---- Stored names ----------------------------------------------------------

TEST(IsStoredNameTest, AcceptsOnlyNamesAlreadyIn83Form) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"FOO.LZH", true},
      {"README", true},
      {"ABCDEFGH.TXT", true},
      {"MY FILE.TXT", true},
      {kSo + ".TXT", true},
      {sjis("ＦＯＯ.テキ"), false},  // a 4-byte extension
      {sjis("ＦＯＯ.テ"), true},
      {"README.", false},
      {"LONGFILENAME", false},
      {"FOO.LZHX", false},
      {".PROFILE", false},
      {"A.B.C", false},
      {"FOO+.TXT", false},
      {"A\\B", false},
      {"*.TXT", false},
      {"FO?", false},
      {"C:FOO", false},
      {"FOO\x1B", false},
      {".", false},
      {"..", false},
      {"", false},
  };
  for (const auto& [name, stored] : cases) {
    EXPECT_EQ(isStoredName(name), stored) << "name '" << shown(name) << "'";
  }
}

// The shortcut for plain names: which names take it, and that it gives what
// the rules give, also to names that only just miss it.
TEST(PlainStoredNameTest, TakesOnlyNamesTheRulesLeaveAsTheyAre) {
  struct Case {
    std::string name;
    std::optional<std::string> plain;
  };
  const std::vector<Case> cases = {
      {"foo.lzh", "FOO.LZH"},
      {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
      {"A", "A"},
      {"x2a05123.456", "X2A05123.456"},
      {"{~}$.@^_", "{~}$.@^_"},
      {"ABCDEFGHI", std::nullopt},  // split into stem and extension by the rules
      {"ABCDEFGHI.TXT", std::nullopt},
      {"FOO.LZHX", std::nullopt},  // cut to three
      {"README.", std::nullopt},   // the "." goes
      {".LZH", std::nullopt},
      {"A.B.C", std::nullopt},
      {"A B.TXT", std::nullopt},
      {"A+B.TXT", std::nullopt},
      {"SUB\\A.TXT", std::nullopt},
      {"SUB/A.TXT", std::nullopt},
      {"A*.LZH", std::nullopt},
      {"C:FOO", std::nullopt},
      {sjis("ＦＯＯ.ＴＸ"), std::nullopt},
      {"\xB1\xB2.TXT", std::nullopt},  // half-width katakana
      {"", std::nullopt},
      {".", std::nullopt},
  };
  for (const auto& [name, plain] : cases) {
    EXPECT_EQ(plainStoredName(name), plain) << "name '" << shown(name) << "'";
    if (!plain && isPlainText(name)) {
      EXPECT_FALSE(isStoredName(toUpper(SjisText(name)).view())) << "name '" << shown(name) << "'";
    }
    for (const NameUse use : {NameUse::search, NameUse::openOrRename}) {
      std::string quick;
      std::string ruled;
      try {
        quick = joined(readName(SjisText(name), use));
      } catch (const RunFailure& failure) {
        quick = failure.message;
      }
      try {
        ruled = joined(readNameByRules(SjisText(name), use));
      } catch (const RunFailure& failure) {
        ruled = failure.message;
      }
      EXPECT_EQ(quick, ruled) << "name '" << shown(name) << "'";
    }
  }
}

// ---- Wildcards -------------------------------------------------------------

TEST(WildcardMatchTest, MatchesFieldByField) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"*.*", "FOO.LZH", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "FOO.LZH", false},  // "*" leaves the extension blank
      {"FOO?", "FOO", true},    // "?" matches the blank padding
      {"FOO?", "FOOD", true},
      {"FOO?", "FOODS", false},
      {"X2A?5123.???", "X2A05123.456", true},
      {"X2A?5123.???", "X2A05123", true},
      {"X2A?5123.???", "X2A15123.456", true},
      {"X2A?5123.???", "X2A0512.456", false},
      {"F*.LZH", "FOO.LZH", true},
      {"F*.LZH", "FOO.ZIP", false},
      {"*O.LZH", "BAR.LZH", true},  // what follows "*" in its field is ignored
      {"FOO.L*", "FOO.LZH", true},
      {"FOO.*", "FOO", true},
      {"FOO.LZH", "FOO.LZH", true},
      {"FOO.LZH", "FOO.LZ", false},
      {"FOO", "FOO.LZH", false},
      {kLeadStar, kLeadStar, true},
      {kLeadStar, "\x81X", false},  // the "*" is a second byte, not a wildcard
      {sjis("テ?"), sjis("テスト"), false},
      {sjis("テ??"), sjis("テスト"), false},
      {sjis("テ????"), sjis("テスト"), true},  // "?" stands for one byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.matches)
        << "pattern '" << shown(c.pattern) << "' name '" << shown(c.name) << "'";
  }
  EXPECT_TRUE(hasWildcards("FOO*.LZH"));
  EXPECT_TRUE(hasWildcards("FOO.LZ?"));
  EXPECT_FALSE(hasWildcards(kLeadStar + ".TXT"));
}

}  // namespace
}  // namespace volra::dos

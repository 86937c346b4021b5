#include "dos/table_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/host_platform.h"
#include "tests/support/sjis.h"

namespace volra::dos {
namespace {

using ::volra::testing::sjis;

// Where the JIS and the Microsoft mappings differ, and where a converter
// would give an ASCII byte: each character gives one full-width cell, so the
// name stays a name.
TEST(TableCharsetTest, VariantsGiveFullWidthCellsNeverSeparators) {
  struct Case {
    const char* utf8;
    const char* sjis;
  };
  const std::vector<Case> cases = {
      {"〜", "\x81\x60"}, {"～", "\x81\x60"}, {"−", "\x81\x7C"}, {"‖", "\x81\x61"}, {"—", "\x81\x5C"},
      {"¢", "\x81\x91"},  {"£", "\x81\x92"},  {"¬", "\x81\xCA"}, {"¥", "\x81\x8F"}, {"‾", "\x81\x50"},
  };
  for (const Case& c : cases) {
    const std::string line = std::string("92/10/05 12:34:56 RECV A") + c.utf8 + "B.TXT";
    EXPECT_EQ(utf8LineToSjis(line, hostUtf8ToCp932), std::string("92/10/05 12:34:56 RECV A") + c.sjis + "B.TXT")
        << c.utf8;
  }
}

TEST(TableCharsetTest, NoCharacterBecomesAscii) {
  // A converter that folds accents away and maps ¦ to "|", as best-fit
  // tables do: those characters become "?".
  const Utf8ToSjis folding = [](std::string_view utf8) -> std::optional<std::string> {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      if (utf8.substr(i, 2) == "\xC3\xA9") {
        out += 'e';
        ++i;
      } else if (utf8.substr(i, 2) == "\xC2\xA6") {
        out += '|';
        ++i;
      } else if (utf8.substr(i, 3) == "\xE3\x81\x82") {
        out += "\x82\xA0";
        i += 2;
      } else if (static_cast<unsigned char>(utf8[i]) < 0x80) {
        out += utf8[i];
      } else {
        return std::nullopt;
      }
    }
    return out;
  };
  EXPECT_EQ(utf8LineToSjis("caf\xC3\xA9 A\xC2\xA6"
                           "B \xE3\x81\x82",
                           folding),
            "caf? A?B \x82\xA0");
  EXPECT_EQ(utf8LineToSjis("\xE3\x81\x82\xE3\x81\x82", folding), "\x82\xA0\x82\xA0");
  // What is not UTF-8, and what the host lacks, is "?" byte for byte and
  // character for character.
  EXPECT_EQ(utf8LineToSjis("A\xFF"
                           "B\xE3\x81"
                           "C",
                           hostUtf8ToCp932),
            "A?B??C");
  EXPECT_EQ(utf8LineToSjis("A\xF0\x9F\x98\x80Z", hostUtf8ToCp932), "A?Z");
  EXPECT_EQ(utf8LineToSjis("PLAIN.TXT", hostUtf8ToCp932), "PLAIN.TXT");
}

TEST(TableCharsetTest, EucJpBecomesShiftJisCellForCell) {
  struct Case {
    const char* what;
    std::string euc;
    std::string sjis;
  };
  const std::vector<Case> cases = {
      {"full-width forms", "\xA3\xC4\xA3\xCF\xA3\xC3.TXT", sjis("ＤＯＣ.TXT")},
      {"kanji and half-width katakana", "\xC6\xFC\xCB\xDC\x8E\xB6\x8E\xC5", sjis("日本ｶﾅ")},
      {"a trail byte 0x5C", "\xC3\xBD", "\x92\x5C"},  // 箪
      {"NEC's row 13", "\xAD\xA1", "\x87\x40"},       // ①
      {"JIS X 0212", "A\x8F\xB0\xA1Z", "A?Z"},
      {"a user-defined cell", "\xF5\xA1", "?"},
      {"a cell no one assigns", "\xA9\xA1", "?"},
      {"bytes that are not EUC-JP", "A\x80\x8E\xE0Z\xC6", "A?\?\?Z?"},
  };
  for (const Case& c : cases) EXPECT_EQ(eucJpLineToSjis(c.euc), c.sjis) << c.what;
}

// Every JIS X 0208 cell the host's own EUC-JP converter makes a CP932
// character converts as it says.
TEST(TableCharsetTest, EucJpAgreesWithTheHostConverter) {
  int compared = 0;
  for (int first = 0xA1; first <= 0xF4; ++first) {
    for (int second = 0xA1; second <= 0xFE; ++second) {
      const std::string euc{static_cast<char>(first), static_cast<char>(second)};
      const std::optional<std::string> host = hostEucJpToCp932(euc);
      if (!host || !hostCp932ToUtf8(*host)) continue;
      ++compared;
      ASSERT_EQ(eucJpLineToSjis(euc), *host) << std::hex << first << " " << second;
    }
  }
  EXPECT_GT(compared, 6000);  // JIS X 0208 holds 6879 characters
}

}  // namespace
}  // namespace volra::dos

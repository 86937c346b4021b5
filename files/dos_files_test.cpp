// The renames of the DOS file view on a host whose file system offers
// neither refusing way (FUSE drivers of exFAT and FAT): which renames may be
// plain ones, made right after a look, and which go through a placeholder.

#include "files/dos_files.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/sjis.h"

namespace volra::files {
namespace {

using testing::FakeFiles;
using testing::FakeHost;
using testing::sjis;
using Move = FakeHost::Move;

struct PlainCase {
  const char* name;
  FakeHost::Notices notices;
  std::vector<std::string> others;  // more files in the directory
  const char* secondTarget;         // of the second rename, B.LZH's (UTF-8)
  bool changedBetween;              // another program adds a file between the two renames
  bool plain;                       // the second rename is a plain one
};

void PrintTo(const PlainCase& c, std::ostream* out) { *out << c.name; }

class PlainRename : public ::testing::TestWithParam<PlainCase> {};

// The first rename learns that neither way is there and goes through a
// placeholder; the second is plain only where the index shows every name
// the file system could hold the new name under, just now.
TEST_P(PlainRename, ServesOnlyWhereTheIndexShowsTheNewNameFree) {
  const PlainCase& c = GetParam();
  FakeFiles files;
  FakeHost& host = files.fakeHost();
  host.notices = c.notices;
  host.forcedAnswers = {{Move::renameNoReplace, {MoveOutcome::unsupported}}, {Move::link, {MoveOutcome::unsupported}}};
  files.addFile("A.OLD", "a");
  files.addFile("B.OLD", "b");
  for (const std::string& other : c.others) files.addFile(other, "other");

  files.renameFile(SjisText("A.OLD"), SjisText("A.LZH"));
  if (c.changedBetween) host.addFile("NEW.TXT", "theirs");
  host.moves.clear();
  files.renameFile(SjisText("B.OLD"), SjisText(sjis(c.secondTarget)));

  const std::string target = sjis(c.secondTarget);  // the test host's names are Shift-JIS
  const std::vector<std::string> plain = {"renameReplacing " + target};
  const std::vector<std::string> guarded = {"createExclusive " + target + " done", "renameReplacing " + target};
  EXPECT_EQ(host.moves, c.plain ? plain : guarded);
  EXPECT_EQ(files.contents(target), "b");
  for (const std::string& other : c.others) EXPECT_EQ(files.contents(other), "other") << other;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainRename,
    ::testing::Values(PlainCase{"StillDirectory", FakeHost::Notices::all, {}, "B.LZH", false, true},
                      // Another program at work there: its next file could take the name.
                      PlainCase{"ChangedByAnotherProgram", FakeHost::Notices::all, {}, "B.LZH", true, false},
                      // Notices that miss other machines' changes show no directory as it is.
                      PlainCase{"NoticesOfOwnChangesOnly", FakeHost::Notices::ownOnly, {}, "B.LZH", false, false},
                      PlainCase{"NoNotices", FakeHost::Notices::none, {}, "B.LZH", false, false},
                      // The file system folds Greek case, which the DOS rules keep.
                      PlainCase{"NonAsciiName", FakeHost::Notices::all, {}, "Β.LZH", false, false},
                      // FAT's long names answer to their short names too.
                      PlainCase{"ShortNameOfALongOne", FakeHost::Notices::all, {}, "BOOK~1.LZH", false, false},
                      // A dotless i (its UTF-8 bytes, as a Linux or Windows host
                      // names it) is an I to a file system that folds by Unicode's rules.
                      PlainCase{"NameFoldingOntoAscii", FakeHost::Notices::all, {"bıb.lzh"}, "BIB.LZH", false, false}),
    [](const ::testing::TestParamInfo<PlainCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace volra::files

// The ways a rename goes, on the in-memory host with each primitive made to
// answer as a file system without it would, and another program acting
// between the steps.

#include "files/no_replace_rename.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/failure.h"
#include "tests/support/fake_host.h"

namespace volra::files {
namespace {

using Move = testing::FakeHost::Move;
using ::volra::testing::failureOf;
using Tree = std::map<std::string, std::string>;

constexpr char kDone[] = "done";
constexpr char kTaken[] = "taken";

// What another program does as a primitive of the first rename (A.LZH to
// X.LZH) starts.
enum class Other {
  nothing,
  createsTarget,  // creates X.LZH exclusively, as noclobber does, when it can
  removesSource,  // removes A.LZH
  // removes A.LZH right after the link made X.LZH, before the program
  // removes it itself
  removesSourceAfterTheLink,
};

struct ChainCase {
  const char* name;
  std::map<Move, std::deque<MoveOutcome>> forced;
  Other other = Other::nothing;
  Move otherAt = Move::renameNoReplace;
  // The answer to A.LZH to X.LZH ("done", "taken", "missing"), or its
  // failure; B.LZH to Y.LZH goes next.
  const char* firstAnswer = kDone;
  std::vector<std::string> moves;
  Tree tree;
  bool otherCreated = false;  // the other program's create was let through
};

void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.name; }

Tree treeOf(const testing::FakeHost& host) {
  Tree tree;
  for (const std::string& path : host.paths()) tree[path] = host.contents(path).value_or("<directory>");
  return tree;
}

class Chain : public ::testing::TestWithParam<ChainCase> {};

// Two renames in one directory, so that what the first learns of the file
// system shows in the second; whatever happens, nothing of the other
// program's is lost.
TEST_P(Chain, NeverReplacesAndRemembersOnlyWhatTheFileSystemLacks) {
  const ChainCase& c = GetParam();
  testing::FakeHost host;
  host.addFile("A.LZH", "a");
  host.addFile("B.LZH", "b");
  const std::unique_ptr<HostDirectory> dir = host.openCurrentDirectory();
  host.forcedAnswers = c.forced;
  bool acted = false;
  std::optional<bool> created;
  host.beforeMove = [&](Move move, const std::string& to) {
    if (c.other == Other::nothing || c.other == Other::removesSourceAfterTheLink || acted || move != c.otherAt ||
        to != "X.LZH") {
      return;
    }
    acted = true;
    if (c.other == Other::createsTarget) {
      const std::vector<std::string> paths = host.paths();
      created = std::find(paths.begin(), paths.end(), "X.LZH") == paths.end();
      if (*created) host.addFile("X.LZH", "theirs");
    } else if (c.other == Other::removesSource) {
      dir->remove("A.LZH");
    }
  };
  host.afterProgramChange = [&] {
    if (c.other != Other::removesSourceAfterTheLink || acted || !host.contents("X.LZH")) return;
    acted = true;
    host.removeEntry("A.LZH");
  };

  NoReplaceRename renamer;
  std::string answer;
  const std::string failure = failureOf([&] {
    const MoveOutcome outcome = renamer.rename(*dir, "A.LZH", *dir, "X.LZH");
    answer = outcome == MoveOutcome::done ? kDone : outcome == MoveOutcome::taken ? kTaken : "missing";
  });
  EXPECT_EQ(failure == testing::kNoFailure ? answer : failure, c.firstAnswer);
  EXPECT_EQ(renamer.rename(*dir, "B.LZH", *dir, "Y.LZH"), MoveOutcome::done);
  EXPECT_EQ(host.moves, c.moves);
  EXPECT_EQ(treeOf(host), c.tree);
  EXPECT_EQ(acted, c.other != Other::nothing);
  if (c.other == Other::createsTarget) {
    EXPECT_EQ(created, c.otherCreated);
  }
}

const std::deque<MoveOutcome> kUnsupported{MoveOutcome::unsupported};

INSTANTIATE_TEST_SUITE_P(
    Ways, Chain,
    ::testing::Values(
        ChainCase{"RefusingRename",
                  {},
                  Other::nothing,
                  Move::renameNoReplace,
                  kDone,
                  {"renameNoReplace X.LZH done", "renameNoReplace Y.LZH done"},
                  {{"X.LZH", "a"}, {"Y.LZH", "b"}}},
        // The refusing rename missing is remembered for the directory.
        ChainCase{"LinkWithoutTheRefusingRename",
                  {{Move::renameNoReplace, kUnsupported}},
                  Other::nothing,
                  Move::renameNoReplace,
                  kDone,
                  {"renameNoReplace X.LZH unsupported", "link X.LZH done", "link Y.LZH done"},
                  {{"X.LZH", "a"}, {"Y.LZH", "b"}}},
        // A link refused for one file is asked again for the next.
        ChainCase{
            "PlaceholderWhenTheLinkIsRefusedForTheFile",
            {{Move::renameNoReplace, kUnsupported}, {Move::link, {MoveOutcome::refused, MoveOutcome::refused}}},
            Other::nothing,
            Move::renameNoReplace,
            kDone,
            {"renameNoReplace X.LZH unsupported", "link X.LZH refused", "createExclusive X.LZH done",
             "renameReplacing X.LZH", "link Y.LZH refused", "createExclusive Y.LZH done", "renameReplacing Y.LZH"},
            {{"X.LZH", "a"}, {"Y.LZH", "b"}}},
        // A file system without links is not asked for one again.
        ChainCase{"PlaceholderWithoutLinks",
                  {{Move::renameNoReplace, kUnsupported}, {Move::link, kUnsupported}},
                  Other::nothing,
                  Move::renameNoReplace,
                  kDone,
                  {"renameNoReplace X.LZH unsupported", "link X.LZH unsupported", "createExclusive X.LZH done",
                   "renameReplacing X.LZH", "createExclusive Y.LZH done", "renameReplacing Y.LZH"},
                  {{"X.LZH", "a"}, {"Y.LZH", "b"}}},
        ChainCase{"TakenAtTheRefusingRename",
                  {},
                  Other::createsTarget,
                  Move::renameNoReplace,
                  kTaken,
                  {"renameNoReplace X.LZH taken", "renameNoReplace Y.LZH done"},
                  {{"A.LZH", "a"}, {"X.LZH", "theirs"}, {"Y.LZH", "b"}},
                  true},
        ChainCase{"TakenAtTheLink",
                  {{Move::renameNoReplace, kUnsupported}},
                  Other::createsTarget,
                  Move::link,
                  kTaken,
                  {"renameNoReplace X.LZH unsupported", "link X.LZH taken", "link Y.LZH done"},
                  {{"A.LZH", "a"}, {"X.LZH", "theirs"}, {"Y.LZH", "b"}},
                  true},
        ChainCase{"TakenAtThePlaceholder",
                  {{Move::renameNoReplace, kUnsupported}, {Move::link, kUnsupported}},
                  Other::createsTarget,
                  Move::createExclusive,
                  kTaken,
                  {"renameNoReplace X.LZH unsupported", "link X.LZH unsupported", "createExclusive X.LZH taken",
                   "createExclusive Y.LZH done", "renameReplacing Y.LZH"},
                  {{"A.LZH", "a"}, {"X.LZH", "theirs"}, {"Y.LZH", "b"}},
                  true},
        // Once the placeholder holds the name, a program that creates its
        // file with care is refused, and loses nothing.
        ChainCase{"CreateAfterThePlaceholderIsRefused",
                  {{Move::renameNoReplace, kUnsupported}, {Move::link, {MoveOutcome::refused}}},
                  Other::createsTarget,
                  Move::renameReplacing,
                  kDone,
                  {"renameNoReplace X.LZH unsupported", "link X.LZH refused", "createExclusive X.LZH done",
                   "renameReplacing X.LZH", "link Y.LZH done"},
                  {{"X.LZH", "a"}, {"Y.LZH", "b"}},
                  false},
        // A rename that fails after the placeholder takes it away again.
        ChainCase{"FailedRenameRemovesThePlaceholder",
                  {{Move::renameNoReplace, kUnsupported}, {Move::link, kUnsupported}},
                  Other::removesSource,
                  Move::renameReplacing,
                  "missing",
                  {"renameNoReplace X.LZH unsupported", "link X.LZH unsupported", "createExclusive X.LZH done",
                   "renameReplacing X.LZH", "createExclusive Y.LZH done", "renameReplacing Y.LZH"},
                  {{"Y.LZH", "b"}}},
        // The old name taken away between the link and its removal: the new
        // name is the file's only one now, and stays.
        ChainCase{"SourceTakenAwayAfterTheLink",
                  {{Move::renameNoReplace, kUnsupported}},
                  Other::removesSourceAfterTheLink,
                  Move::link,
                  kDone,
                  {"renameNoReplace X.LZH unsupported", "link X.LZH done", "link Y.LZH done"},
                  {{"X.LZH", "a"}, {"Y.LZH", "b"}}}),
    [](const ::testing::TestParamInfo<ChainCase>& testCase) { return std::string(testCase.param.name); });

// ---- Placeholders ----------------------------------------------------------------

TEST(Placeholder, IsKnownOnlyByItsWholeMarkForItsOwnSource) {
  testing::FakeHost host;
  const std::string mark = placeholderMark("x2a05123.456");
  EXPECT_NE(mark.find("x2a05123.456"), std::string::npos) << mark;
  host.addFile("MARK.LZH", mark);
  host.addFile("EMPTY.LZH", "");
  host.addFile("LONGER.LZH", mark + "!");
  host.addFile("OTHER.LZH", placeholderMark("x2a05123.457"));
  host.addFile("TWICE.LZH", mark);
  host.addLink("TWICE.LZH", "TWICE.000");
  host.addDirectory("DIR.LZH");
  const std::unique_ptr<HostDirectory> dir = host.openCurrentDirectory();
  const std::map<std::string, bool> cases = {
      {"MARK.LZH", true},    {"EMPTY.LZH", false},  // made by anyone
      {"LONGER.LZH", false},                        // written to since
      {"OTHER.LZH", false},                         // another file's rename
      {"TWICE.LZH", false},                         // a file of two names is no placeholder
      {"DIR.LZH", false},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(isPlaceholderOf(*dir, name, dir->status(name).value(), "x2a05123.456"), expected) << name;
  }
}

}  // namespace
}  // namespace volra::files

/*
 * Replays scripted lives of one directory against a ChangeCheck and compares what each check
 * answers with an expected string. Most cases are rows of a table: a row's steps become calls on a
 * fresh ChangeCheck in run, which writes down the verdicts and the notices taken after a trusting
 * one. Two further tests call the class directly, because the steps have no way to ask for raced
 * names or for settled, to set up an immediate watch, or to put the clock in the same tick as a
 * change.
 */
#include "files/change_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace volra::files {
namespace {

using Verdict = ChangeCheck::Verdict;

// The identity is the same in every stamp, and callers here leave the size alone, so two of these
// stamps differ only when their times do.
ChangeStamp stampAt(HostTime t, std::int64_t size = 4096) { return ChangeStamp{FileIdentity{1, 1}, size, t, t}; }

// One step of a directory's life, and what each check gives: "trust",
// "read" or, when notices were kept, "+NAME"/"-NAME" for each of them.
struct Step {
  // A watch step leaves stamps needed, and watchAll makes them needless. A check step hands in no
  // stamp; checkStamp hands in one made from t.
  enum Op { watch, watchAll, read, expect, notice, restamp, check, checkStamp } op;
  NoticeKind kind = NoticeKind::added;
  std::string name{};
  HostTime t = 0;  // read, restamp, checkStamp: the stamp's times; read: the clock is t + 1
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::string verdicts;
};

Step added(std::string name) { return Step{Step::notice, NoticeKind::added, std::move(name), 0}; }
Step removed(std::string name) { return Step{Step::notice, NoticeKind::removed, std::move(name), 0}; }
Step expectAdded(std::string name) { return Step{Step::expect, NoticeKind::added, std::move(name), 0}; }
Step expectRemoved(std::string name) { return Step{Step::expect, NoticeKind::removed, std::move(name), 0}; }
Step at(Step::Op op, HostTime t = 0) { return Step{op, NoticeKind::added, "", t}; }
Step noticeOf(NoticeKind kind) { return Step{Step::notice, kind, "", 0}; }
const Step kCheck = at(Step::check);
Step checkStamp(HostTime t) { return at(Step::checkStamp, t); }
Step readAt(HostTime t) { return at(Step::read, t); }
Step restampAt(HostTime t) { return at(Step::restamp, t); }
const Step kWatchAll = at(Step::watchAll);
const Step kWatchSome = at(Step::watch);

// Checks are separated by a space, but the notices of one check run together in the order told, as
// in "-B.LZH+B.LZH".
std::string run(const std::vector<Step>& steps) {
  ChangeCheck check;
  std::string verdicts;
  for (const Step& step : steps) {
    const ChangeStamp stamp = stampAt(step.t);
    switch (step.op) {
      case Step::watch:
        check.watched(false);
        break;
      case Step::watchAll:
        check.watched(true);
        break;
      case Step::read:
        // The stamp goes in only where the class asks for it, so the same read step serves watched
        // and unwatched rows. A clock one past the stamp's time keeps the reading settled; with t
        // itself, the next checkStamp would give "read" even for an equal stamp.
        check.read(check.needsStamps() ? &stamp : nullptr, step.t + 1);
        break;
      case Step::expect:
        check.expect(step.kind, step.name);
        break;
      case Step::notice:
        check.notice(step.kind, step.name);
        break;
      case Step::restamp:
        check.restamp(stamp);
        break;
      case Step::check:
      case Step::checkStamp: {
        if (!verdicts.empty()) verdicts += ' ';
        // The verdict reads nothing by itself: until a read step follows, a stale check goes on
        // answering "read".
        const Verdict verdict = check.check(step.op == Step::checkStamp ? &stamp : nullptr);
        if (verdict == Verdict::readAgain) {
          verdicts += "read";
          break;
        }
        // Taking empties the kept notices, which is why a second check with nothing new gives
        // "trust".
        const std::vector<ChangeCheck::Pending> pending = check.takePending();
        if (pending.empty()) verdicts += "trust";
        for (const ChangeCheck::Pending& notice : pending) {
          verdicts += notice.kind == NoticeKind::added ? '+' : '-';
          verdicts += notice.hostName;
        }
        break;
      }
    }
  }
  return verdicts;
}

TEST(ChangeCheckTest, TellsOwnChangesFromOthersByNoticesOrStamps) {
  // The loop runs to kMaxPending inclusive, so 65 names, F0 to F64, are told. The first 64 are
  // kept; the 65th finds the list full, drops it and marks the index stale.
  std::vector<Step> manyAdded{kWatchAll, readAt(1)};
  for (std::size_t i = 0; i <= ChangeCheck::kMaxPending; ++i) {
    std::string name = std::to_string(i);
    name.insert(0, 1, 'F');
    manyAdded.push_back(added(std::move(name)));
  }
  manyAdded.push_back(kCheck);

  // An expectation is used up by the first notice that matches it. In the row where B.LZH is made
  // twice, the first added notice is the program's own and is dropped; the removal and the second
  // addition find nothing expected and are kept, giving "-B.LZH+B.LZH".
  const Case cases[] = {
      {"never read", {kWatchAll, kCheck}, "read"},
      {"nothing told", {kWatchAll, readAt(1), kCheck, kCheck}, "trust trust"},
      {"own rename told",
       {kWatchAll, readAt(1), expectRemoved("X.456"), expectAdded("B.LZH"), removed("X.456"), added("B.LZH"), kCheck},
       "trust"},
      {"own rename told in another order (a link, then the removal)",
       {kWatchAll, readAt(1), expectRemoved("X.456"), expectAdded("B.LZH"), added("B.LZH"), removed("X.456"), kCheck},
       "trust"},
      {"another program's name made right after the own rename",
       {kWatchAll, readAt(1), expectRemoved("X.456"), expectAdded("B.LZH"), removed("X.456"), added("B.LZH"),
        added("C.LZH"), kCheck},
       "+C.LZH"},
      {"the own new name taken away again by another program",
       {kWatchAll, readAt(1), expectRemoved("X.456"), expectAdded("B.LZH"), removed("X.456"), added("B.LZH"),
        removed("B.LZH"), kCheck},
       "-B.LZH"},
      {"the same name made twice: once the program's, once another's",
       {kWatchAll, readAt(1), expectAdded("B.LZH"), added("B.LZH"), removed("B.LZH"), added("B.LZH"), kCheck},
       "-B.LZH+B.LZH"},
      {"kept notices are given once", {kWatchAll, readAt(1), added("C.LZH"), kCheck, kCheck}, "+C.LZH trust"},
      {"an own change never told", {kWatchAll, readAt(1), expectAdded("B.LZH"), kCheck}, "read"},
      {"too many notices to ask one by one", manyAdded, "read"},
      {"notices lost", {kWatchAll, readAt(1), noticeOf(NoticeKind::lost), kCheck, readAt(2), kCheck}, "read trust"},
      {"the watch ended: stamps from then on",
       {kWatchAll, readAt(1), noticeOf(NoticeKind::ended), checkStamp(5), readAt(5), checkStamp(5), checkStamp(6)},
       "read trust read"},
      {"no notices: the same stamp", {readAt(1), checkStamp(1), checkStamp(1)}, "trust trust"},
      {"no notices: another stamp", {readAt(1), checkStamp(3)}, "read"},
      {"no notices: own change restamped", {readAt(1), restampAt(7), checkStamp(7)}, "trust"},
      {"no notices: another program's change after the restamp", {readAt(1), restampAt(7), checkStamp(8)}, "read"},
      {"notices that are not complete: a stamp as well",
       {kWatchSome, readAt(1), expectAdded("B.LZH"), added("B.LZH"), restampAt(4), checkStamp(4), checkStamp(9)},
       "trust read"},
      {"notices that are not complete: another's change told by a notice",
       {kWatchSome, readAt(1), added("C.LZH"), checkStamp(1)},
       "+C.LZH"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.steps), c.verdicts) << c.name;
}

// A notice told before the first notice of an own change came before it:
// the decision could not see it.  One told after the first (between a link
// and its removal) came after the change had begun.
TEST(ChangeCheckTest, TellsTheChangesThatCameBeforeAnOwnChange) {
  ChangeCheck check;
  // Raced names are collected only when the watch is immediate, the second argument.
  check.watched(true, true);
  const ChangeStamp stamp = stampAt(1);
  check.read(&stamp, 2);
  check.expect(NoticeKind::added, "B.LZH");
  check.expect(NoticeKind::removed, "X.456");
  // Names are compared byte for byte, so this is not the expected B.LZH. With no own notice told
  // yet, it counts as raced.
  check.notice(NoticeKind::added, "b.lzh");
  check.notice(NoticeKind::added, "B.LZH");
  // X.456 is still expected here, but the notice of B.LZH has already been told, so this one is
  // foreign without being raced.
  check.notice(NoticeKind::added, "c.lzh");
  check.notice(NoticeKind::removed, "X.456");
  EXPECT_EQ(check.takeRaced(), std::vector<std::string>{"b.lzh"});
  EXPECT_EQ(check.takeRaced(), std::vector<std::string>{}) << "given once";
  // Both expectations are used up by now, so there is no own change for this name to have come
  // before.
  check.notice(NoticeKind::added, "d.lzh");
  EXPECT_EQ(check.takeRaced(), std::vector<std::string>{}) << "no own change under way";

  // Notices that come after the call (ReadDirectoryChangesW) tell no order.
  ChangeCheck later;
  later.watched(true, false);
  later.read(&stamp, 2);
  later.expect(NoticeKind::added, "B.LZH");
  later.notice(NoticeKind::added, "b.lzh");
  EXPECT_EQ(later.takeRaced(), std::vector<std::string>{});
}

TEST(ChangeCheckTest, AReadingWithinTheTickOfTheLastChangeIsUnsettled) {
  ChangeCheck check;
  const ChangeStamp stamp = stampAt(10);
  // A reading is settled only when the stamp's change time is earlier than the clock: 10 < 10
  // fails here, while 10 < 11 holds below.
  check.read(&stamp, 10);  // the clock still in the tick of the change
  EXPECT_FALSE(check.settled());
  // The stamp equals the one read under, so it is the unsettled state alone that asks for another
  // reading.
  EXPECT_EQ(check.check(&stamp), Verdict::readAgain);
  check.read(&stamp, 11);
  EXPECT_TRUE(check.settled());
  EXPECT_EQ(check.check(&stamp), Verdict::trust);
}

}  // namespace
}  // namespace volra::files

#include "files/change_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace volra::files {
namespace {

using Verdict = ChangeCheck::Verdict;

// A stamp of the directory {1, 1} whose times are modified and changed.
ChangeStamp stampAt(HostTime modified, HostTime changed, FileIdentity identity = {1, 1}) {
  return ChangeStamp{identity, 4096, modified, changed};
}
ChangeStamp stampAt(HostTime t) { return stampAt(t, t); }

struct Step {
  enum Op { read, own, restamp, check } op;
  ChangeStamp stamp = {};
  HostTime before = 0;  // read: the clock at the reading; own: before the change
  HostTime until = 0;   // own: after the change
};

// What each check gave, "trust" or "read", joined by spaces, and at the end
// whether own changes are still told by their times.
struct Case {
  const char* name;
  std::vector<Step> steps;
  std::string verdicts;
  bool tellsOwnChanges = true;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Step readAt(ChangeStamp stamp, HostTime now) { return Step{Step::read, stamp, now}; }
Step ownChange(HostTime before, HostTime until) { return Step{Step::own, {}, before, until}; }
Step restampTo(ChangeStamp stamp) { return Step{Step::restamp, stamp}; }
Step checkAt(ChangeStamp stamp) { return Step{Step::check, stamp}; }

class ChangeCheckTest : public ::testing::TestWithParam<Case> {};

TEST_P(ChangeCheckTest, VerdictsFollowStampsOwnChangesAndTheClock) {
  const Case& c = GetParam();
  ChangeCheck check;
  std::string verdicts;
  for (const Step& step : c.steps) {
    switch (step.op) {
      case Step::read:
        check.read(step.stamp, step.before);
        break;
      case Step::own:
        ASSERT_TRUE(check.tellsOwnChanges());
        check.ownChange(step.before, step.until);
        break;
      case Step::restamp:
        check.restamp(step.stamp);
        break;
      case Step::check:
        if (!verdicts.empty()) verdicts += ' ';
        verdicts += check.check(step.stamp) == Verdict::trust ? "trust" : "read";
        break;
    }
  }
  EXPECT_EQ(verdicts, c.verdicts);
  EXPECT_EQ(check.tellsOwnChanges(), c.tellsOwnChanges);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, ChangeCheckTest,
    ::testing::Values(
        Case{"NeverReadIsRead", {checkAt(stampAt(5)), restampTo(stampAt(5)), checkAt(stampAt(5))}, "read read"},
        Case{"SameStampIsTrusted", {readAt(stampAt(5), 10), checkAt(stampAt(5)), checkAt(stampAt(5))}, "trust trust"},
        Case{"OtherStampIsReadAgain", {readAt(stampAt(5), 10), checkAt(stampAt(7))}, "read"},
        Case{"OtherSizeIsReadAgain", {readAt(stampAt(5), 10), checkAt(ChangeStamp{{1, 1}, 8192, 5, 5})}, "read"},
        Case{"ReadingInTheTickOfTheChangeIsReadAgain",
             {readAt(stampAt(10), 10), checkAt(stampAt(10)), readAt(stampAt(10), 11), checkAt(stampAt(10))},
             "read trust"},
        Case{"OwnChangeWithinItsTimesIsTrusted",
             {readAt(stampAt(5), 10), ownChange(20, 25), checkAt(stampAt(20, 25)), checkAt(stampAt(20, 25))},
             "trust trust"},
        Case{"OwnChangesSinceTheLastCheckCountTogether",
             {readAt(stampAt(5), 10), ownChange(20, 25), ownChange(30, 35), checkAt(stampAt(33))},
             "trust"},
        Case{"ChangeAfterTheOwnChangeIsReadAgain",
             {readAt(stampAt(5), 10), ownChange(20, 25), checkAt(stampAt(26))},
             "read"},
        Case{"OneTimeOutsideTheOwnChangeIsReadAgain",
             {readAt(stampAt(5), 10), ownChange(20, 25), checkAt(stampAt(22, 26))},
             "read"},
        Case{"OwnChangeIsForgottenAtTheCheck",
             {readAt(stampAt(5), 10), ownChange(20, 25), checkAt(stampAt(22)), checkAt(stampAt(24))},
             "trust read"},
        Case{"OwnChangeOfAnotherDirectoryIsReadAgain",
             {readAt(stampAt(5), 10), ownChange(20, 25), checkAt(stampAt(22, 22, {1, 2}))},
             "read"},
        Case{"OwnChangeOnAnUnsettledReadingIsReadAgain",
             {readAt(stampAt(10), 10), ownChange(20, 25), checkAt(stampAt(22))},
             "read"},
        Case{"TimesBeforeTheOwnChangeMeanCoarseTimes",
             {readAt(stampAt(5), 10), ownChange(20, 25), checkAt(stampAt(18))},
             "read",
             false},
        Case{"RestampedIndexIsTrusted",
             {readAt(stampAt(5), 10), restampTo(stampAt(40)), checkAt(stampAt(40)), checkAt(stampAt(41))},
             "trust read"}),
    [](const ::testing::TestParamInfo<Case>& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace volra::files

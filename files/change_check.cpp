#include "files/change_check.h"

#include <utility>

namespace volra::files {

ChangeCheck::Verdict ChangeCheck::check(const ChangeStamp& stamp) {
  const bool ownChanged = std::exchange(ownChanged_, false);
  if (!everRead_) return Verdict::readAgain;
  if (stamp_ == stamp && !unsettled_) return Verdict::trust;
  if (ownChanged && !unsettled_ && isOwnChange(stamp)) {
    stamp_ = stamp;
    return Verdict::trust;
  }
  if (ownChanged && (stamp.changed < ownSince_ || stamp.modified < ownSince_)) ownTimesShow_ = false;
  return Verdict::readAgain;
}

void ChangeCheck::read(const ChangeStamp& stamp, HostTime now) {
  stamp_ = stamp;
  everRead_ = true;
  unsettled_ = !(stamp.changed < now);
}

void ChangeCheck::ownChange(HostTime before, HostTime until) {
  if (!ownChanged_) ownSince_ = before;
  ownChanged_ = true;
  ownUntil_ = until;
}

void ChangeCheck::restamp(const ChangeStamp& stamp) {
  stamp_ = stamp;
  unsettled_ = false;
  ownChanged_ = false;
}

bool ChangeCheck::isOwnChange(const ChangeStamp& stamp) const {
  auto within = [&](HostTime t) { return t >= ownSince_ && t <= ownUntil_; };
  return stamp.identity == stamp_.identity && within(stamp.changed) && within(stamp.modified);
}

}  // namespace volra::files

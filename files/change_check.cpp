#include "files/change_check.h"

#include <algorithm>
#include <utility>

namespace volra::files {

void ChangeCheck::watched(bool complete, bool immediate) {
  watching_ = true;
  complete_ = complete;
  immediate_ = immediate;
}

void ChangeCheck::unwatched() {
  watching_ = false;
  complete_ = false;
  expected_.clear();
  // Whatever came between the last notice and the end is known from a
  // fresh reading only; stamps tell from then on.
  stale_ = true;
}

void ChangeCheck::expect(NoticeKind kind, std::string hostName) {
  if (!watching_) return;
  if (expected_.empty()) ownTold_ = false;
  expected_.push_back(Expected{kind, std::move(hostName)});
}

void ChangeCheck::notice(NoticeKind kind, std::string_view hostName) {
  if (kind == NoticeKind::lost || kind == NoticeKind::ended) {
    stale_ = true;
    if (kind == NoticeKind::ended) unwatched();
    return;
  }
  const auto own = std::find_if(expected_.begin(), expected_.end(), [&](const Expected& expected) {
    return expected.kind == kind && expected.hostName == hostName;
  });
  if (own != expected_.end()) {
    expected_.erase(own);
    ownTold_ = true;
    return;
  }
  // Told before the first of the own change's notices: it came first.
  if (immediate_ && !expected_.empty() && !ownTold_) raced_.emplace_back(hostName);
  if (stale_) return;  // read afresh anyway
  if (pending_.size() == kMaxPending) {
    stale_ = true;
    pending_.clear();
    return;
  }
  pending_.push_back(Pending{kind, std::string(hostName)});
}

ChangeCheck::Verdict ChangeCheck::check(const ChangeStamp* stamp) {
  // The host tells the program's own changes as they are made, so that one
  // not told by now means the notices and the index disagree.
  if (!expected_.empty()) {
    stale_ = true;
    expected_.clear();
  }
  bool readAgain = !everRead_ || stale_;
  if (stamp != nullptr && (unsettled_ || !(*stamp == stamp_))) readAgain = true;
  if (readAgain) {
    pending_.clear();
    return Verdict::readAgain;
  }
  return Verdict::trust;
}

std::vector<ChangeCheck::Pending> ChangeCheck::takePending() { return std::exchange(pending_, {}); }

std::vector<std::string> ChangeCheck::takeRaced() { return std::exchange(raced_, {}); }

void ChangeCheck::read(const ChangeStamp* stamp, HostTime now) {
  everRead_ = true;
  stale_ = false;
  pending_.clear();
  expected_.clear();
  unsettled_ = false;
  if (stamp != nullptr) {
    stamp_ = *stamp;
    unsettled_ = !(stamp->changed < now);
  }
}

void ChangeCheck::restamp(const ChangeStamp& stamp) {
  stamp_ = stamp;
  unsettled_ = false;
}

}  // namespace volra::files

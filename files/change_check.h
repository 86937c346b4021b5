#pragma once
// Whether the index read from a directory still holds, told from the
// directory's change stamps, the clock and the program's own changes.  Pure
// logic: the directory walk takes the stamps and the clock readings and acts
// on the verdicts (directory_walk.h).
//
// A stamp that differs from the one the index was read under means the
// directory changed, unless the difference is the program's own: after an
// own change, a stamp whose modification and change times both lie between
// the clock readings taken just before and just after it (the coarse clock
// before, the fine one after) is taken for that change.  A reading within
// the clock tick of the directory's last change is unsettled (a later change
// could carry the same times) and is read again at the next check.  A file
// system that stamps own changes with times before the change began (coarser
// times) cannot tell own changes by their times: from then on the caller
// takes a new stamp right after each of them instead.
//
// What this can miss: a change another program makes right after one of
// the program's own, while its times still fall within the own change.

#include "files/host_files.h"

namespace volra::files {

class ChangeCheck {
 public:
  enum class Verdict { trust, readAgain };

  // Whether the index can be trusted under stamp, the directory's stamp as
  // just taken, or must be read again (then call read() after reading it).
  // Takes the own change noted since the last check into account, and
  // forgets it.  An index never read is read.
  [[nodiscard]] Verdict check(const ChangeStamp& stamp);
  // The directory was read again under stamp, which was taken just after
  // the coarse clock read now.
  void read(const ChangeStamp& stamp, HostTime now);
  // False until read, and while the last reading is unsettled.
  [[nodiscard]] bool settled() const { return everRead_ && !unsettled_; }

  // True while own changes can be told by their times.
  [[nodiscard]] bool tellsOwnChanges() const { return ownTimesShow_; }
  // The program changed the directory itself between the coarse clock
  // reading before and the fine one until, and updated the index to match;
  // only while tellsOwnChanges().
  void ownChange(HostTime before, HostTime until);
  // The program changed the directory and took its new stamp at once: the
  // index, when it was read, holds under it.
  void restamp(const ChangeStamp& stamp);

 private:
  [[nodiscard]] bool isOwnChange(const ChangeStamp& stamp) const;

  ChangeStamp stamp_;
  bool everRead_ = false;
  bool unsettled_ = false;
  bool ownChanged_ = false;
  HostTime ownSince_ = 0;
  HostTime ownUntil_ = 0;
  bool ownTimesShow_ = true;
};

}  // namespace volra::files

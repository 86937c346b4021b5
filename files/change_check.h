#pragma once
// Whether the index read from a directory still holds, told from the host's
// change notices, the directory's change stamps and the program's own
// changes.  Pure logic: the directory walk (directory_walk.h) looks at the
// directory before each decision, hands in what the host told, and acts on
// the verdicts.
//
// - Notices: where the host tells every change (a local file system of the
//   kernel's), its notices are all that is looked at.  The notices of the
//   program's own changes, which its index already shows, are told apart by
//   name and kind and dropped; every other notice is kept, to be brought
//   into the index (a name added is asked of the host, a name removed goes),
//   and more than kMaxPending of them, or a notice that changes went untold,
//   mean a fresh reading.
// - Stamps: where notices miss changes made elsewhere (FUSE, network shares)
//   or there are none, the directory's stamp is also taken before each
//   decision and right after each of the program's own changes; a stamp
//   that differs from the last one means another program changed the
//   directory, and it is read again.  A reading taken within the clock tick
//   of the directory's last change is unsettled (a later change could carry
//   the same times) and is read again at the next look.
//
// What stamps can miss: a change made elsewhere after the program's own
// change and before the stamp right after it, or within the same tick of a
// file system's clock (the coarse clock of the kernel, and up to 2 seconds
// on FAT and exFAT), that leaves the directory's size as it was.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "files/host_files.h"

namespace volra::files {

class ChangeCheck {
 public:
  enum class Verdict { trust, readAgain };
  struct Pending {
    NoticeKind kind;  // added or removed
    std::string hostName;
  };
  // More foreign notices than this are cheaper read afresh than asked of
  // the host one by one.
  static constexpr std::size_t kMaxPending = 64;

  // The host watches the directory from now on; complete: its notices tell
  // every change, so that stamps are not needed.
  void watched(bool complete, bool immediate = false);
  // The watch has ended: from now on only stamps tell.
  void unwatched();
  [[nodiscard]] bool watching() const { return watching_; }
  // True when the directory's stamp must be taken before each decision and
  // after each own change.
  [[nodiscard]] bool needsStamps() const { return !watching_ || !complete_; }

  // The program is about to make a change that the host will tell as
  // {kind, hostName}, and updates its index to match; only while watching.
  void expect(NoticeKind kind, std::string hostName);
  // A notice the host gave for this directory.
  void notice(NoticeKind kind, std::string_view hostName);

  // Whether the index can be trusted, with the notices kept brought into it
  // (takePending), or must be read again (then call read after reading it).
  // stamp: the directory's stamp as just taken, when needsStamps(); else
  // nullptr.  An index never read is read.
  [[nodiscard]] Verdict check(const ChangeStamp* stamp);
  // False until read, and while the last reading is unsettled.
  [[nodiscard]] bool settled() const { return everRead_ && !unsettled_; }
  // The foreign notices to bring into a trusted index, oldest first; each
  // is given once.
  [[nodiscard]] std::vector<Pending> takePending();
  // The host names of the foreign notices told before the first notice of
  // the own change they came with: changes made after the program last
  // looked and before its change, which its decision could not see.  Each
  // is given once.
  [[nodiscard]] std::vector<std::string> takeRaced();
  // The directory was read again, under stamp when needsStamps() (taken
  // just after the coarse clock read now), else nullptr.
  void read(const ChangeStamp* stamp, HostTime now);
  // The program changed the directory and took its new stamp right after:
  // the index, updated to match, holds under it.
  void restamp(const ChangeStamp& stamp);

 private:
  struct Expected {
    NoticeKind kind;
    std::string hostName;
  };

  bool watching_ = false;
  bool complete_ = false;
  bool immediate_ = false;
  bool everRead_ = false;
  bool stale_ = false;
  bool unsettled_ = false;
  ChangeStamp stamp_;
  std::vector<Expected> expected_;
  std::vector<Pending> pending_;
  std::vector<std::string> raced_;
  bool ownTold_ = false;  // a notice of the own change under way was told
};

}  // namespace volra::files

#pragma once
// The way from the current directory down to the directory a DOS name lies
// in, and the indexes of the directories seen on the way.
//
// The walk goes one component at a time and never through a link, so
// nothing outside the current directory is reached: a name that starts at
// the root or climbs above the current directory has already been refused by
// the name rules, and a link on the way fails with "Path not found".  Of the
// host entries one DOS name stands for, a directory is taken before a link;
// a link alone is refused.  The directories on the way stay open as long as
// the walk's Directory does.
//
// Each index is kept, and the directory is looked at again before each
// decision (change_check.h).  The current directory, open for the whole run,
// is looked at right after each of the program's own changes there, and at
// the first query after nextDecision or lookAgain unless it was just looked
// at so; also at any query in a later tick of the coarse clock and a
// millisecond or more after its last look (a rename after a key wait looks
// again).  A directory other than the current
// one is looked at at every query.  One look reads the host's change notices
// for every directory at once: where they are complete, a record costs the
// current directory one reading of them.
//
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/change_check.h"
#include "files/directory_index.h"
#include "files/host_files.h"

namespace volra::files {

// A directory reached by a walk, with the directories above it held open.
struct Directory {
  std::shared_ptr<HostDirectory> self;
  std::vector<std::shared_ptr<HostDirectory>> above;
  [[nodiscard]] HostDirectory& host() const { return *self; }
};

class DirectoryWalk {
 public:
  // host: where the current directory is opened, at the first walk; when it
  // is missing, that walk fails with "Path not found".
  explicit DirectoryWalk(HostFiles& host) : host_(host) {}

  // The directory named by the DOS components names (upper case, no "." or
  // ".." left), or nothing when one of them is missing, is a file or holds a
  // wildcard.  Fails with "Path not found" at a link, and with the host's
  // message when a directory cannot be opened.
  [[nodiscard]] std::optional<Directory> find(const std::vector<std::string>& names);
  // The same directory, which must exist: a missing one fails with "Path not
  // found" too.
  [[nodiscard]] Directory require(const std::vector<std::string>& names);

  // The index of a directory of this walk, read again first when the
  // directory has changed.  The reference stays valid until the next query
  // for the same directory.
  [[nodiscard]] DirectoryIndex& index(const Directory& directory) { return indexOf(directory.host()); }
  // The index of the current directory.
  [[nodiscard]] DirectoryIndex& currentIndex() { return indexOf(root()); }
  // The current directory itself.
  [[nodiscard]] HostDirectory& currentHost() { return root(); }
  // The next query of every directory looks at it again.
  void lookAgain() {
    ++look_;
    lookedAfterChange_ = false;
    byDirectory_.clear();
  }
  // A new decision begins (a record): as lookAgain, unless the current
  // directory was looked at right after the program's own change and no
  // query has been answered since.
  void nextDecision() {
    if (!lookedAfterChange_) ++look_;
    byDirectory_.clear();
  }
  // How many looks have found that another program changed a directory: a
  // decision made while it was n still holds while it is n.
  [[nodiscard]] std::uint64_t foreignChanges() const { return foreignChanges_; }

  // The program is about to change the directory in a way the host tells
  // as {kind, hostName} (a rename within a directory is a removal and an
  // addition), and updates its index to match.  Only for a directory whose
  // index was asked for since it was opened.
  void expect(const Directory& directory, NoticeKind kind, const std::string& hostName);
  // After the program changed the directory and updated its index to match.
  // The directory is kept open until flushChanged.
  void changed(const Directory& directory);
  // The identity of a directory of this walk, without a status call where
  // it was indexed.
  [[nodiscard]] FileIdentity identityOf(const Directory& directory) { return cachedOf(directory).identity; }
  // True when the host's notices tell every change of the directory, it was
  // looked at just now (looked at again when its last look is older than
  // kFreshLook), and no other program's change has been seen in it for
  // kStillFor: then the index shows the directory as it is, but for what a
  // program does in the moments before the caller's change.
  [[nodiscard]] bool seenJustNow(const Directory& directory);
  // True when the host's notices tell every change of the directory.
  [[nodiscard]] bool toldEverything(const Directory& directory) {
    const ChangeCheck& check = cachedOf(directory).check;
    return check.watching() && !check.needsStamps();
  }
  // The host names another program added or removed in the directory after
  // the program's last look and before its change there was told (where
  // notices are complete, they are read right after the change): the
  // change's decision could not see them.
  [[nodiscard]] std::vector<std::string> racedWith(const Directory& directory) {
    return cachedOf(directory).check.takeRaced();
  }
  // Brings every directory changed since the last flush to the device and
  // lets the ones kept for it go.  Nothing, or the message of the first
  // flush that failed; every directory is let go all the same.
  [[nodiscard]] std::optional<std::string> flushChanged();

 private:
  struct Cached {
    FileIdentity identity;
    ChangeCheck check;
    DirectoryIndex index;
    std::int64_t sizeHint = 0;
    bool watchAsked = false;
    std::uint64_t lookedAt = 0;  // the look_ it was last looked at in
    HostTime lookedTick = 0;     // and the coarse clock then
    HostTime lookedWhen = 0;     // and the fine clock
    // The fine clock when a look last found another program's change.
    std::optional<HostTime> foreignWhen;
  };
  // In thousandths of the host's millisecond: a look serves seenJustNow
  // for 100 microseconds; a directory is still a second after another
  // program's change was seen.
  static constexpr HostTime kFreshLook = 100;
  static constexpr HostTime kStillFor = 1'000'000;
  enum class WhenMissing { giveNothing, fail };

  std::optional<Directory> walk(const std::vector<std::string>& names, WhenMissing whenMissing);
  HostDirectory& root();
  DirectoryIndex& indexOf(HostDirectory& directory);
  // Looks at the directory: its notices and, where they are not complete,
  // its stamp; reads it again or brings the notices into its index.
  void look(HostDirectory& directory, Cached& cached, HostTime now, const ChangeStamp* knownStamp);
  // Hands every notice the host has queued to the checks it is for.
  void readNotices();
  Cached& cachedOf(const Directory& directory);

  HostFiles& host_;
  std::shared_ptr<HostDirectory> root_;
  // By identity.  std::map: a node stays where it is, so that pointers
  // into it stay valid.
  std::map<FileIdentity, Cached> cache_;
  Cached* rootCached_ = nullptr;
  // The directory each open directory was last indexed as.
  std::map<const HostDirectory*, Cached*> byDirectory_;
  std::unique_ptr<ChangeNotices> notices_;
  bool noticesAsked_ = false;
  std::map<std::uint64_t, Cached*> byWatch_;
  std::uint64_t look_ = 1;
  bool lookedAfterChange_ = false;
  std::uint64_t foreignChanges_ = 0;
  // The directories changed, by identity.
  std::map<FileIdentity, std::shared_ptr<HostDirectory>> changed_;
};

}  // namespace volra::files

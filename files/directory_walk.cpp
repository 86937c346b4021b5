#include "files/directory_walk.h"

#include <utility>

#include "dos/dos_name.h"
#include "text/run_stop.h"

namespace volra::files {
namespace {

[[noreturn]] void pathNotFound() { throw RunFailure{"Path not found"}; }

}  // namespace

std::optional<Directory> DirectoryWalk::find(const std::vector<std::string>& names) {
  return walk(names, WhenMissing::giveNothing);
}

Directory DirectoryWalk::require(const std::vector<std::string>& names) {
  return std::move(*walk(names, WhenMissing::fail));
}

HostDirectory& DirectoryWalk::root() {
  if (!root_) root_ = host_.openCurrentDirectory();
  return *root_;
}

DirectoryIndex& DirectoryWalk::indexOf(HostDirectory& directory) {
  // Taken before the stamp: a change made after this moment carries a change
  // time no earlier than it.
  const HostTime now = host_.coarseNow();
  const bool current = &directory == root_.get();
  if (current && tick_.valid && tick_.at == now) return tick_.cached->index;
  const ChangeStamp stamp = directory.stamp();
  Cached& cached = cache_[stamp.identity];
  if (cached.check.check(stamp) == ChangeCheck::Verdict::readAgain) {
    cached.index.read(host_, directory, stamp.size);
    cached.check.read(stamp, now);
  }
  // An unsettled index is read again at the next query, whatever the tick.
  if (current) tick_ = Tick{&cached, stamp.identity, cached.check.settled(), now};
  return cached.index;
}

void DirectoryWalk::changed(const Directory& directory, HostTime before) {
  FileIdentity identity;
  if (&directory.host() == root_.get() && tick_.cached != nullptr && tick_.cached->check.tellsOwnChanges()) {
    // Told by its times at the next check, without a status call now.
    tick_.cached->check.ownChange(before, host_.fineNow());
    identity = tick_.identity;
  } else {
    const ChangeStamp stamp = directory.host().stamp();
    cache_[stamp.identity].check.restamp(stamp);
    identity = stamp.identity;
  }
  changed_.try_emplace(identity, directory.self);
}

std::optional<std::string> DirectoryWalk::flushChanged() {
  std::optional<std::string> firstFailure;
  for (const auto& entry : changed_) {
    std::optional<std::string> failure = entry.second->sync();
    if (failure && !firstFailure) firstFailure = std::move(failure);
  }
  changed_.clear();
  return firstFailure;
}

std::optional<Directory> DirectoryWalk::walk(const std::vector<std::string>& names, WhenMissing whenMissing) {
  root();
  Directory current{root_, {}};
  for (const std::string& name : names) {
    auto missing = [&]() -> std::optional<Directory> {
      if (whenMissing == WhenMissing::fail) pathNotFound();
      return std::nullopt;
    };
    if (dos::hasWildcards(name)) return missing();
    const DirectoryIndex& index = indexOf(current.host());
    if (!index.holds(name)) return missing();
    // Of directories whose names differ only in case, the smallest host name.
    std::string host;
    bool link = false;
    index.forEach(name, [&](const HostEntry& entry) {
      if (entry.kind == EntryKind::directory && (host.empty() || entry.hostName < host)) host = entry.hostName;
      link = link || entry.kind == EntryKind::link;
    });
    if (host.empty()) {
      if (link) pathNotFound();
      return missing();
    }
    HostDirectory::Child child = current.host().openDirectory(host);
    if (child.link) pathNotFound();          // a link put in its place meanwhile
    if (!child.directory) return missing();  // changed meanwhile
    current.above.push_back(std::move(current.self));
    current.self = std::move(child.directory);
  }
  return current;
}

}  // namespace volra::files

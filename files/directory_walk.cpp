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
  if (&directory == root_.get() && rootCached_ != nullptr) {
    Cached& cached = *rootCached_;
    // Looked at already for this decision, and just now: nearly every query.
    // The coarse clock, which costs nearly nothing to read, tells that time
    // has passed at all before the fine one says how much.
    const HostTime tick = host_.coarseNow();
    if (cached.lookedAt == look_ && cached.check.settled() &&
        (tick == cached.lookedTick || host_.fineNow() - cached.lookedWhen < host_.millisecond())) {
      // The look right after an own change serves one decision.
      lookedAfterChange_ = false;
      return cached.index;
    }
    lookedAfterChange_ = false;
    look(directory, cached, tick, nullptr);
    return cached.index;
  }
  if (!noticesAsked_) {
    noticesAsked_ = true;
    notices_ = host_.changeNotices();
  }
  // Taken before the stamp: a change made after this moment carries a change
  // time no earlier than it.
  const HostTime now = host_.coarseNow();
  // A directory is known by its identity, which only its status gives.
  const ChangeStamp stamp = directory.stamp();
  Cached& cached = cache_[stamp.identity];
  cached.identity = stamp.identity;
  if (&directory == root_.get()) rootCached_ = &cached;
  byDirectory_[&directory] = &cached;
  look(directory, cached, now, &stamp);
  return cached.index;
}

void DirectoryWalk::look(HostDirectory& directory, Cached& cached, HostTime now, const ChangeStamp* knownStamp) {
  if (!cached.watchAsked) {
    // Watched before it is first read, so that no change falls between.
    cached.watchAsked = true;
    if (notices_) {
      if (const std::optional<ChangeNotices::Watch> watch = notices_->watch(directory)) {
        cached.check.watched(watch->complete, watch->immediate);
        byWatch_[watch->id] = &cached;
      }
    }
  }
  if (notices_ && !byWatch_.empty()) readNotices();
  std::optional<ChangeStamp> stamp;
  if (cached.check.needsStamps()) stamp = knownStamp != nullptr ? *knownStamp : directory.stamp();
  const ChangeStamp* stampNow = stamp ? &*stamp : nullptr;
  const bool everRead = cached.lookedAt != 0;
  if (stamp) cached.sizeHint = stamp->size;
  if (cached.check.check(stampNow) == ChangeCheck::Verdict::readAgain) {
    if (everRead) {
      ++foreignChanges_;
      cached.foreignWhen = host_.fineNow();
    }
    cached.index.read(host_, directory, cached.sizeHint);
    cached.check.read(stampNow, now);
  } else if (std::vector<ChangeCheck::Pending> pending = cached.check.takePending(); !pending.empty()) {
    ++foreignChanges_;
    cached.foreignWhen = host_.fineNow();
    for (const ChangeCheck::Pending& notice : pending) {
      if (notice.kind == NoticeKind::added) {
        cached.index.noticeAdded(host_, directory, notice.hostName);
      } else {
        cached.index.noticeRemoved(host_, notice.hostName);
      }
    }
  }
  cached.lookedAt = look_;
  cached.lookedTick = now;
  cached.lookedWhen = host_.fineNow();
}

void DirectoryWalk::readNotices() {
  class Router final : public NoticeSink {
   public:
    explicit Router(std::map<std::uint64_t, Cached*>& byWatch) : byWatch_(byWatch) {}
    void notice(const ChangeNotice& notice) override {
      if (notice.watch == 0) {
        for (const auto& [id, cached] : byWatch_) cached->check.notice(notice.kind, notice.hostName);
        return;
      }
      const auto it = byWatch_.find(notice.watch);
      if (it == byWatch_.end()) return;
      it->second->check.notice(notice.kind, notice.hostName);
      if (notice.kind == NoticeKind::ended) ended.push_back(notice.watch);
    }
    std::vector<std::uint64_t> ended;

   private:
    std::map<std::uint64_t, Cached*>& byWatch_;
  };
  Router router(byWatch_);
  notices_->read(router);
  for (const std::uint64_t id : router.ended) byWatch_.erase(id);
}

DirectoryWalk::Cached& DirectoryWalk::cachedOf(const Directory& directory) {
  if (&directory.host() == root_.get() && rootCached_ != nullptr) return *rootCached_;
  const auto it = byDirectory_.find(&directory.host());
  if (it != byDirectory_.end()) return *it->second;
  // Not indexed for this decision: known by its identity.
  const FileIdentity identity = directory.host().stamp().identity;
  Cached& cached = cache_[identity];
  cached.identity = identity;
  return cached;
}

bool DirectoryWalk::seenJustNow(const Directory& directory) {
  Cached& cached = cachedOf(directory);
  if (!cached.check.watching() || cached.check.needsStamps() || !cached.check.settled()) return false;
  const HostTime millisecond = host_.millisecond();
  HostTime when = host_.fineNow();
  if ((when - cached.lookedWhen) * 1000 > kFreshLook * millisecond) {
    ++look_;
    look(directory.host(), cached, host_.coarseNow(), nullptr);
    when = cached.lookedWhen;
  }
  return !cached.foreignWhen || (when - *cached.foreignWhen) * 1000 >= kStillFor * millisecond;
}

void DirectoryWalk::expect(const Directory& directory, NoticeKind kind, const std::string& hostName) {
  cachedOf(directory).check.expect(kind, hostName);
}

void DirectoryWalk::changed(const Directory& directory) {
  Cached& cached = cachedOf(directory);
  // The stamp right after the change shows it; one that differs at the next
  // look shows another program's.
  std::optional<ChangeStamp> stamp;
  if (cached.check.needsStamps()) {
    stamp = directory.host().stamp();
    cached.check.restamp(*stamp);
  }
  if (&cached == rootCached_ && cached.check.watching()) {
    // The notices, read now, tell what came before the change, and serve with
    // the stamp just taken as the look before the next decision.
    ++look_;
    look(directory.host(), cached, host_.coarseNow(), stamp ? &*stamp : nullptr);
    lookedAfterChange_ = true;
  }
  changed_.try_emplace(cached.identity, directory.self);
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

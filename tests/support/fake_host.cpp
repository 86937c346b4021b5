/*
 * Keeps a file system in memory, so that code written against the host interfaces can be tested
 * without a disk. Names map to shared Nodes, and the directory and file objects handed out work on
 * those nodes directly, so a test and the code under test see one state. Changes through
 * FakeDirectory count as the program's own: they call told() and then programChanged(). Changes
 * through addFile, removeEntry and their like count as foreign and call told() alone. Directory
 * and notice objects hold a reference to the host, which must outlive them.
 */
#include "tests/support/fake_host.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "services/host_platform.h"
#include "text/run_stop.h"

namespace volra::testing {

using files::EntryKind;
using files::EntryStatus;
using files::MoveOutcome;
using files::NoticeKind;

// Shared rather than owned by one entry: hard links put the same node under several names, and an
// open FakeFile keeps its node usable after the last name is removed. links counts names by hand,
// not open handles.
struct FakeHost::Node {
  bool directory = false;
  std::string contents;
  std::map<std::string, std::shared_ptr<Node>> entries;  // by host name
  std::uint64_t number = 0;
  std::uint64_t links = 0;
  files::HostTime changed = 0;
  std::uint64_t watch = 0;  // 0 while not watched
};

namespace {

using Node = FakeHost::Node;

[[noreturn]] void fail(const char* message) { throw RunFailure{message}; }

// The host names of a test's path: "sub/foo.lzh" -> {"sub", "foo.lzh"}.
std::vector<std::string> hostNamesOf(const std::string& hostPath) {
  // Starts with one empty name, and a "/" opens the next, so "", "/a", "a/" and "a//b" each leave
  // an empty name and are refused below.
  std::vector<std::string> names(1);
  for (char c : hostPath) {
    // Splitting by single bytes suits Shift-JIS, whose second bytes start at 0x40, above "/".
    if (c == '/') {
      names.emplace_back();
    } else {
      names.back() += c;
    }
  }
  for (const std::string& name : names) {
    if (name.empty() || name == "." || name == "..") throw std::invalid_argument("not a host path: '" + hostPath + "'");
  }
  return names;
}

// The letters a case-insensitive host folds, in Shift-JIS: ASCII,
// full-width Latin, Greek and Cyrillic lower case to upper case.
std::string folded(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto lead = static_cast<unsigned char>(out[i]);
    if (lead >= 'a' && lead <= 'z') {
      out[i] = static_cast<char>(lead - 'a' + 'A');
      continue;
    }
    // A byte outside the two lead ranges stands alone, and a lead byte at the very end has no
    // partner; both pass unchanged.
    if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) || i + 1 == out.size()) continue;
    auto trail = static_cast<unsigned char>(out[i + 1]);
    if (lead == 0x82 && trail >= 0x81 && trail <= 0x9A) trail = static_cast<unsigned char>(trail - 0x21);
    if (lead == 0x83 && trail >= 0xBF && trail <= 0xD6) trail = static_cast<unsigned char>(trail - 0x20);
    // The lower-case run skips 0x7F, which is no valid second byte, so the values above it
    // subtract one more: 0x7E gives 0x4E and 0x80 gives 0x4F, without a gap.
    if (lead == 0x84 && trail >= 0x70 && trail <= 0x91 && trail != 0x7F) {
      trail = static_cast<unsigned char>(0x40 + (trail < 0x7F ? trail - 0x70 : trail - 0x71));
    }
    out[i + 1] = static_cast<char>(trail);
    // Steps over the second byte. Otherwise one such as 0x61 would be taken for an ASCII letter in
    // the next round and folded, which would change the character.
    ++i;
  }
  return out;
}

// The first value of the identity is the same for all nodes, so number alone tells them apart; two
// hard links report one identity.
EntryStatus statusOf(const Node& node) {
  return EntryStatus{node.directory ? EntryKind::directory : EntryKind::regular, files::FileIdentity{1, node.number},
                     node.links, node.contents.size()};
}

// Puts a directory before what it holds, with a closing "/", so that an empty one shows too.
void collectPaths(const Node& directory, const std::string& prefix, std::vector<std::string>& paths) {
  for (const auto& [hostName, node] : directory.entries) {
    if (node->directory) {
      paths.push_back(prefix + hostName + "/");
      collectPaths(*node, prefix + hostName + "/", paths);
    } else {
      paths.push_back(prefix + hostName);
    }
  }
}

}  // namespace

class FakeFile final : public files::HostFile {
 public:
  // lines is a copy made at opening, so later changes to tableLines do not reach a file already
  // open.
  FakeFile(std::shared_ptr<Node> node, std::optional<std::string> lines)
      : node_(std::move(node)), lines_(std::move(lines)) {}

  EntryStatus status() override { return statusOf(*node_); }
  // Moves position_ by the bytes really read; readAt leaves it where it was.
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = readAt(position_, buffer, size);
    position_ += n;
    return n;
  }
  std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    const std::string& bytes = lines_ ? *lines_ : node_->contents;
    // Has to come before the subtraction, which would wrap for an offset past the end. With 10
    // bytes, offset 8 and size 4, 2 bytes are copied.
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, n, buffer);
    return n;
  }
  // Takes any offset; past the end the next read gives 0 bytes.
  bool seek(std::uint64_t offset) override {
    position_ = offset;
    return true;
  }
  // Adds at the end wherever position_ stands, and leaves the stamp of the directory as it was.
  std::size_t append(std::string_view bytes) override {
    node_->contents += bytes;
    return bytes.size();
  }
  // A size above the present one fills the rest with zero bytes.
  void truncate(std::uint64_t size) override { node_->contents.resize(size); }
  std::optional<std::string> sync() override { return std::nullopt; }

 private:
  std::shared_ptr<Node> node_;
  std::optional<std::string> lines_;  // the table's lines, read in place of the contents
  std::uint64_t position_ = 0;
};

class FakeDirectory final : public files::HostDirectory {
 public:
  FakeDirectory(FakeHost& host, std::shared_ptr<Node> node) : host_(host), node_(std::move(node)) {}

  // Entries come in the byte order of their names. The sink runs while the map is walked, so it
  // must not remove the entry it is being given.
  void list(files::ListingSink& sink) override {
    ++host_.listings;
    for (const auto& [hostName, node] : node_->entries) {
      sink.entry(files::ListedEntry{hostName, node->directory ? EntryKind::directory : EntryKind::regular, true,
                                    node->number, node->contents.size()});
    }
  }
  // Built from the entry count and the last touch(), so adding, removing or renaming an entry
  // changes it, while new contents in an existing file do not.
  files::ChangeStamp stamp() override {
    return files::ChangeStamp{files::FileIdentity{1, node_->number}, static_cast<std::int64_t>(node_->entries.size()),
                              node_->changed, node_->changed};
  }
  // A missing name and a name that is a file give the same empty Child.
  Child openDirectory(const std::string& hostName) override {
    const auto it = host_.find(*node_, hostName);
    if (it == node_->entries.end() || !it->second->directory) return Child{};
    return Child{std::make_unique<FakeDirectory>(host_, it->second), false};
  }
  std::optional<EntryStatus> status(const std::string& hostName) override {
    const auto it = host_.find(*node_, hostName);
    if (it == node_->entries.end()) return std::nullopt;
    return statusOf(*it->second);
  }
  // Looks for the source first, then for the target name. With foldsCase, renaming "a.txt" to
  // "A.TXT" in one directory is answered with taken, as the entry itself matches the new name.
  MoveOutcome renameNoReplace(const std::string& from, HostDirectory& toDirectory, const std::string& to) override {
    using Move = FakeHost::Move;
    // beforeMove runs in here, ahead of the lookups, so an entry it adds or removes decides the
    // outcome.
    if (const std::optional<MoveOutcome> forced = host_.startMove(Move::renameNoReplace, to)) return *forced;
    Node& target = nodeOf(toDirectory);
    if (host_.find(*node_, from) == node_->entries.end()) {
      return host_.noteMove(Move::renameNoReplace, to, MoveOutcome::missing);
    }
    if (host_.find(target, to) != target.entries.end()) {
      return host_.noteMove(Move::renameNoReplace, to, MoveOutcome::taken);
    }
    move(from, target, to);
    return host_.noteMove(Move::renameNoReplace, to, MoveOutcome::done);
  }
  MoveOutcome link(const std::string& from, HostDirectory& toDirectory, const std::string& to) override {
    using Move = FakeHost::Move;
    if (const std::optional<MoveOutcome> forced = host_.startMove(Move::link, to)) return *forced;
    Node& target = nodeOf(toDirectory);
    if (host_.find(*node_, from) == node_->entries.end()) return host_.noteMove(Move::link, to, MoveOutcome::missing);
    if (host_.find(target, to) != target.entries.end()) return host_.noteMove(Move::link, to, MoveOutcome::taken);
    const std::shared_ptr<Node> file = entry(from);
    ++file->links;
    // Both names now hold one node, so bytes appended through either show in both, and both report
    // the raised link count.
    target.entries[std::string(to)] = file;
    host_.told(target, NoticeKind::added, to, true);
    host_.programChanged();
    return host_.noteMove(Move::link, to, MoveOutcome::done);
  }
  MoveOutcome createExclusive(const std::string& hostName, std::string_view contents) override {
    using Move = FakeHost::Move;
    if (const std::optional<MoveOutcome> forced = host_.startMove(Move::createExclusive, hostName)) return *forced;
    if (host_.find(*node_, hostName) != node_->entries.end()) {
      return host_.noteMove(Move::createExclusive, hostName, MoveOutcome::taken);
    }
    auto file = std::make_shared<Node>();
    file->number = host_.nextNumber_++;
    file->links = 1;
    // Filled before the node gets its name, so the hook in programChanged() finds the complete
    // file.
    file->contents = contents;
    node_->entries[hostName] = file;
    host_.told(*node_, NoticeKind::added, hostName, true);
    // The hook runs before the move is noted, so moves does not hold this one yet when the hook
    // looks at it.
    host_.programChanged();
    return host_.noteMove(Move::createExclusive, hostName, MoveOutcome::done);
  }
  void renameReplacing(const std::string& from, HostDirectory& toDirectory, const std::string& to) override {
    (void)host_.startMove(FakeHost::Move::renameReplacing, to);
    move(from, nodeOf(toDirectory), to);
  }
  void remove(const std::string& hostName) override {
    const auto it = host_.find(*node_, hostName);
    if (it == node_->entries.end()) fail("File not found");
    // Copied because the erase destroys the key. It is the stored spelling, which on a folding
    // host may differ from hostName, and the notice must carry it.
    const std::string name = it->first;
    --it->second->links;
    node_->entries.erase(it);
    host_.told(*node_, NoticeKind::removed, name, true);
    host_.programChanged();
  }
  // createNew refuses a name that is held, and the other ways need one that exists. With
  // tableLines set, any file opened for plain reading gives those lines, whatever its contents.
  std::unique_ptr<files::HostFile> openFile(const std::string& hostName, files::FileOpening how) override {
    const auto it = host_.find(*node_, hostName);
    if (how == files::FileOpening::createNew) {
      if (it != node_->entries.end()) fail("File already exists");
      auto file = std::make_shared<Node>();
      file->number = host_.nextNumber_++;
      file->links = 1;
      node_->entries[std::string(hostName)] = file;
      host_.told(*node_, NoticeKind::added, hostName, true);
      host_.programChanged();
      return std::make_unique<FakeFile>(file, std::nullopt);
    }
    if (it == node_->entries.end()) fail("File not found");
    std::optional<std::string> lines;
    if (how == files::FileOpening::read && !host_.tableLines.empty()) lines = host_.tableBytes();
    return std::make_unique<FakeFile>(it->second, std::move(lines));
  }
  std::optional<std::string> sync() override { return std::nullopt; }

  // The cast is unchecked, so the directory passed in must be a FakeDirectory; another kind would
  // be undefined behaviour.
  static Node& nodeOf(HostDirectory& directory) { return *static_cast<FakeDirectory&>(directory).node_; }

 private:
  std::shared_ptr<Node> entry(std::string_view hostName) {
    const auto it = host_.find(*node_, hostName);
    if (it == node_->entries.end()) fail("File not found");
    return it->second;
  }
  // The source entry goes before the target name is looked up, so a rename that changes only the
  // case finds no holder and "a.txt" really becomes "A.TXT". Another entry under the target name
  // loses a link without a notice of its own: watchers get one removed and one added.
  void move(std::string_view from, Node& target, std::string_view to) {
    const auto it = host_.find(*node_, from);
    if (it == node_->entries.end()) fail("File not found");
    const std::string fromName = it->first;
    // This copy keeps the node alive once its entry is erased.
    std::shared_ptr<Node> file = it->second;
    node_->entries.erase(it);
    host_.told(*node_, NoticeKind::removed, fromName, true);
    std::string toName(to);
    if (const auto held = host_.find(target, to); held != target.entries.end()) {
      toName = held->first;  // a replacing rename keeps the name's spelling on a folding host
      --held->second->links;
      target.entries.erase(held);
    }
    target.entries[toName] = std::move(file);
    host_.told(target, NoticeKind::added, toName, true);
    host_.programChanged();
  }

  FakeHost& host_;
  std::shared_ptr<Node> node_;
};

// The notices of every watched directory, in the order of the changes.
class FakeHost::FakeNotices final : public files::ChangeNotices {
 public:
  explicit FakeNotices(FakeHost& host) : host_(host) {}
  ~FakeNotices() override {
    // A later changeNotices() may have put a newer object in place, and that one must stay.
    if (host_.notices_ == this) host_.notices_ = nullptr;
  }

  std::optional<Watch> watch(files::HostDirectory& directory) override {
    Node& node = FakeDirectory::nodeOf(directory);
    // Numbers start at 1, since 0 in a node means not watched. Watching a directory again gives
    // the number it already has.
    if (node.watch == 0) node.watch = nextWatch_++;
    return Watch{node.watch, host_.notices == Notices::all, true};
  }
  void read(files::NoticeSink& sink) override {
    // Empties the queue before the loop, so a change that the sink causes waits for the next read
    // and does not disturb the walk.
    for (const Queued& queued : std::exchange(queue_, {})) {
      sink.notice(files::ChangeNotice{queued.watch, queued.kind, queued.name});
    }
  }

  struct Queued {
    std::uint64_t watch;
    NoticeKind kind;
    std::string name;
  };
  std::vector<Queued> queue_;

 private:
  FakeHost& host_;
  std::uint64_t nextWatch_ = 1;
};

// The root has a number like other nodes but no name, so its link count stays 0.
FakeHost::FakeHost() : root_(std::make_shared<Node>()) {
  root_->directory = true;
  root_->number = nextNumber_++;
}

FakeHost::~FakeHost() = default;

// A counter in place of a clock, so two changes in a row get different times.
void FakeHost::touch(Node& directory) { directory.changed = ++clock_; }

// The map is ordered by exact bytes, which is no help when case is folded, so the names are then
// folded and compared one by one; the first match in byte order wins.
std::map<std::string, std::shared_ptr<Node>>::iterator FakeHost::find(Node& directory, std::string_view name) {
  if (!foldsCase) return directory.entries.find(std::string(name));
  const std::string key = folded(name);
  return std::find_if(directory.entries.begin(), directory.entries.end(),
                      [&](const auto& entry) { return folded(entry.first) == key; });
}

// The stamp moves even when no notice goes out. Under Notices::ownOnly a foreign change therefore
// shows in stamp() alone.
void FakeHost::told(Node& directory, NoticeKind kind, const std::string& name, bool byProgram) {
  touch(directory);
  if (notices_ == nullptr || directory.watch == 0) return;
  if (!byProgram && notices == Notices::ownOnly) return;
  notices_->queue_.push_back(FakeNotices::Queued{directory.watch, kind, name});
}

// Called once a change and its notices are complete. The functions for foreign changes do not call
// it, so the hook may use them without setting itself off again.
void FakeHost::programChanged() {
  if (afterProgramChange) afterProgramChange();
}

// The host keeps a plain pointer to the newest object only, so an older one still in use gets no
// further notices. Under Notices::none the caller gets null.
std::unique_ptr<files::ChangeNotices> FakeHost::changeNotices() {
  if (notices == Notices::none) return nullptr;
  auto made = std::make_unique<FakeNotices>(*this);
  notices_ = made.get();
  return made;
}

// Takes out a file or an empty directory. The last name is found by find() and so may fold, while
// the folders on the way must match exactly.
void FakeHost::removeEntry(const std::string& hostPath) {
  std::vector<std::string> names = hostNamesOf(hostPath);
  const std::string name = names.back();
  names.pop_back();
  Node& directory = directoryAt(names, false);
  const auto it = find(directory, name);
  if (it == directory.entries.end() || (it->second->directory && !it->second->entries.empty())) {
    throw std::invalid_argument("cannot remove " + hostPath);
  }
  const std::string removed = it->first;
  --it->second->links;
  directory.entries.erase(it);
  told(directory, NoticeKind::removed, removed, false);
}

void FakeHost::renameEntry(const std::string& fromPath, const std::string& toPath) {
  std::vector<std::string> from = hostNamesOf(fromPath);
  const std::string fromName = from.back();
  from.pop_back();
  std::vector<std::string> to = hostNamesOf(toPath);
  const std::string toName = to.back();
  to.pop_back();
  Node& fromDirectory = directoryAt(from, false);
  Node& toDirectory = directoryAt(to, true);
  const auto it = find(fromDirectory, fromName);
  if (it == fromDirectory.entries.end()) throw std::invalid_argument("no entry " + fromPath);
  const std::string oldName = it->first;
  std::shared_ptr<Node> node = it->second;
  fromDirectory.entries.erase(it);
  told(fromDirectory, NoticeKind::removed, oldName, false);
  // Unlike a replacing rename by the program, this one gives the entry the new spelling and not
  // that of the entry it replaces.
  if (const auto held = find(toDirectory, toName); held != toDirectory.entries.end()) {
    --held->second->links;
    toDirectory.entries.erase(held);
  }
  toDirectory.entries[toName] = std::move(node);
  told(toDirectory, NoticeKind::added, toName, false);
}

// Walks by exact names. With make, each folder that is missing is added and told to its parent:
// for "a/b" in an empty tree, a in the root and then b in a. The reference outlives later
// insertions, as nodes lie on the heap.
Node& FakeHost::directoryAt(const std::vector<std::string>& names, bool make) {
  Node* directory = root_.get();
  for (const std::string& name : names) {
    auto it = directory->entries.find(name);
    if (it == directory->entries.end()) {
      if (!make) throw std::invalid_argument("no directory '" + name + "'");
      it = directory->entries.emplace(name, std::make_shared<Node>()).first;
      Node* child = it->second.get();
      child->directory = true;
      child->number = nextNumber_++;
      child->links = 1;
      told(*directory, NoticeKind::added, name, false);
    }
    if (!it->second->directory) throw std::invalid_argument("a file on the way: '" + name + "'");
    directory = it->second.get();
  }
  return *directory;
}

void FakeHost::addFile(const std::string& hostPath, const std::string& contents) {
  std::vector<std::string> names = hostNamesOf(hostPath);
  const std::string name = names.back();
  names.pop_back();
  Node& directory = directoryAt(names, true);
  // A new name gets a null pointer here, which is filled below; a directory under this name is
  // refused before anything changes.
  std::shared_ptr<Node>& file = directory.entries[name];
  if (file && file->directory) throw std::invalid_argument("a directory at '" + hostPath + "'");
  if (!file) {
    file = std::make_shared<Node>();
    file->number = nextNumber_++;
  }
  // A fresh node still has 0 links. An existing file keeps its number and links and gets new
  // contents without a notice or a new stamp, and its other hard links show them too.
  const bool made = file->links == 0;
  if (made) file->links = 1;
  file->contents = contents;
  if (made) told(directory, NoticeKind::added, name, false);
}

void FakeHost::addDirectory(const std::string& hostPath) { (void)directoryAt(hostNamesOf(hostPath), true); }

void FakeHost::addLink(const std::string& existingPath, const std::string& newPath) {
  std::vector<std::string> from = hostNamesOf(existingPath);
  const std::string fromName = from.back();
  from.pop_back();
  std::vector<std::string> to = hostNamesOf(newPath);
  const std::string toName = to.back();
  to.pop_back();
  // at() throws std::out_of_range when the name is missing.
  const std::shared_ptr<Node> file = directoryAt(from, false).entries.at(fromName);
  Node& directory = directoryAt(to, true);
  // Tested before the count is raised, so a refused link leaves the file as it was.
  if (file->directory || directory.entries.count(toName) != 0) throw std::invalid_argument("cannot link " + newPath);
  ++file->links;
  directory.entries[toName] = file;
  told(directory, NoticeKind::added, toName, false);
}

// Gives nothing for a missing name, a directory or a path that leads through a file; a malformed
// path still throws in hostNamesOf.
std::optional<std::string> FakeHost::contents(const std::string& hostPath) const {
  const Node* node = root_.get();
  for (const std::string& name : hostNamesOf(hostPath)) {
    if (!node->directory) return std::nullopt;
    const auto it = node->entries.find(name);
    if (it == node->entries.end()) return std::nullopt;
    node = it->second.get();
  }
  if (node->directory) return std::nullopt;
  return node->contents;
}

std::vector<std::string> FakeHost::paths() const {
  std::vector<std::string> paths;
  collectPaths(*root_, "", paths);
  // The walk does not give byte order: directory "a" is visited before "a.txt", yet "a.txt" sorts
  // before "a/", as "." comes before "/".
  std::sort(paths.begin(), paths.end());
  return paths;
}

namespace {

// These words make up the lines of moves, so changing one changes what a test has to expect.
const char* nameOf(FakeHost::Move move) {
  switch (move) {
    case FakeHost::Move::renameNoReplace:
      return "renameNoReplace";
    case FakeHost::Move::link:
      return "link";
    case FakeHost::Move::createExclusive:
      return "createExclusive";
    case FakeHost::Move::renameReplacing:
      return "renameReplacing";
  }
  return "?";
}

const char* nameOf(MoveOutcome outcome) {
  switch (outcome) {
    case MoveOutcome::done:
      return "done";
    case MoveOutcome::taken:
      return "taken";
    case MoveOutcome::unsupported:
      return "unsupported";
    case MoveOutcome::refused:
      return "refused";
    case MoveOutcome::missing:
      return "missing";
  }
  return "?";
}

}  // namespace

// An outcome returned here is final: the caller passes it on and leaves the tree alone. Nothing
// returned means the move is to be tried. A replacing rename is logged without an outcome.
std::optional<MoveOutcome> FakeHost::startMove(Move move, const std::string& to) {
  if (beforeMove) beforeMove(move, to);
  if (move == Move::renameReplacing) {
    moves.push_back(std::string(nameOf(move)) + " " + to);
    return std::nullopt;
  }
  const auto forced = forcedAnswers.find(move);
  if (forced == forcedAnswers.end() || forced->second.empty()) return std::nullopt;
  const MoveOutcome outcome = forced->second.front();
  // Each forced answer serves one move; once the queue is empty, moves of this kind run for real
  // again.
  forced->second.pop_front();
  return noteMove(move, to, outcome);
}

// Logs a line such as "link foo.lzh taken" and hands the outcome back, so callers can note and
// return in one step.
MoveOutcome FakeHost::noteMove(Move move, const std::string& to, MoveOutcome outcome) {
  moves.push_back(std::string(nameOf(move)) + " " + to + " " + nameOf(outcome));
  return outcome;
}

// The last line is ended too: "a" and "b" give "a\r\nb\r\n", 6 bytes.
std::string FakeHost::tableBytes() const {
  std::string bytes;
  for (const SjisText& line : tableLines) bytes += line.bytes() + "\r\n";
  return bytes;
}

std::unique_ptr<files::HostDirectory> FakeHost::openCurrentDirectory() {
  return std::make_unique<FakeDirectory>(*this, root_);
}

std::string FakeHost::followLinks(const std::string& hostPath) const {
  std::string path = hostPath;
  // The limit ends a circle of links. A chain of 8 is followed to its end; after a longer one,
  // path is still a link.
  for (int depth = 0; depth < 8; ++depth) {
    const auto link = hostLinks.find(path);
    if (link == hostLinks.end()) break;
    path = link->second;
  }
  return path;
}

std::optional<EntryStatus> FakeHost::pathStatus(const std::string& hostPath) {
  const std::string path = followLinks(hostPath);
  const bool file = std::find(hostFiles.begin(), hostFiles.end(), path) != hostFiles.end();
  const bool directory = std::find(hostDirectories.begin(), hostDirectories.end(), path) != hostDirectories.end();
  // A path that is still a link here belongs to a circle or to a chain that is too long, and
  // counts as missing.
  if (hostLinks.contains(path) || (!file && !directory)) return std::nullopt;
  // The node is made at the first question and kept, so its number stays the same from call to
  // call, and a link and its target report one identity.
  std::shared_ptr<Node>& node = outside_[path];
  if (!node) {
    node = std::make_shared<Node>();
    node->directory = !file;
    node->number = nextNumber_++;
    node->links = 1;
  }
  return statusOf(*node);
}

std::unique_ptr<files::HostFile> FakeHost::openPath(const std::string& hostPath) {
  // Besides the test, this call makes the node in outside_ that at() relies on below.
  if (!pathStatus(hostPath)) fail("File not found");
  std::optional<std::string> lines;
  if (!tableLines.empty()) lines = tableBytes();
  return std::make_unique<FakeFile>(outside_.at(followLinks(hostPath)), std::move(lines));
}

// Host names here are Shift-JIS bytes already, so they are copied as they are and the conversion
// cannot fail.
bool FakeHost::toSjis(std::string_view hostName, std::string& sjis) {
  sjis.assign(hostName);
  return true;
}

std::optional<std::string> FakeHost::fromSjis(std::string_view sjis) {
  // Neither "/" nor a zero byte can stand in a Unix file name, so such a name has no host form.
  if (sjis.find('/') != std::string_view::npos || sjis.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(sjis);
}

std::optional<std::string> FakeHost::utf8ToSjis(std::string_view utf8) { return hostUtf8ToCp932(utf8); }

}  // namespace volra::testing

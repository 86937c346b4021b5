#include "tests/support/fake_host.h"

#include <algorithm>
#include <stdexcept>

#include "services/host_platform.h"
#include "text/run_stop.h"

namespace volra::testing {

using files::EntryKind;
using files::EntryStatus;
using files::MoveOutcome;

struct FakeHost::Node {
  bool directory = false;
  std::string contents;
  std::map<std::string, std::shared_ptr<Node>> entries;  // by host name
  std::uint64_t number = 0;
  std::uint64_t links = 0;
  files::HostTime changed = 0;
};

namespace {

using Node = FakeHost::Node;

[[noreturn]] void fail(const char* message) { throw RunFailure{message}; }

// The host names of a test's path: "sub/foo.lzh" -> {"sub", "foo.lzh"}.
std::vector<std::string> hostNamesOf(const std::string& hostPath) {
  std::vector<std::string> names(1);
  for (char c : hostPath) {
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

EntryStatus statusOf(const Node& node) {
  return EntryStatus{node.directory ? EntryKind::directory : EntryKind::regular, files::FileIdentity{1, node.number},
                     node.links, node.contents.size()};
}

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
  FakeFile(std::shared_ptr<Node> node, std::optional<std::string> lines)
      : node_(std::move(node)), lines_(std::move(lines)) {}

  EntryStatus status() override { return statusOf(*node_); }
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = readAt(position_, buffer, size);
    position_ += n;
    return n;
  }
  std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    const std::string& bytes = lines_ ? *lines_ : node_->contents;
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, n, buffer);
    return n;
  }
  bool seek(std::uint64_t offset) override {
    position_ = offset;
    return true;
  }
  std::size_t append(std::string_view bytes) override {
    node_->contents += bytes;
    return bytes.size();
  }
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

  void list(files::ListingSink& sink) override {
    for (const auto& [hostName, node] : node_->entries) {
      sink.entry(files::ListedEntry{hostName, node->directory ? EntryKind::directory : EntryKind::regular, true,
                                    node->number});
    }
  }
  files::ChangeStamp stamp() override {
    return files::ChangeStamp{files::FileIdentity{1, node_->number}, static_cast<std::int64_t>(node_->entries.size()),
                              node_->changed, node_->changed};
  }
  Child openDirectory(const std::string& hostName) override {
    const auto it = node_->entries.find(std::string(hostName));
    if (it == node_->entries.end() || !it->second->directory) return Child{};
    return Child{std::make_unique<FakeDirectory>(host_, it->second), false};
  }
  std::optional<EntryStatus> status(const std::string& hostName) override {
    const auto it = node_->entries.find(std::string(hostName));
    if (it == node_->entries.end()) return std::nullopt;
    return statusOf(*it->second);
  }
  MoveOutcome renameNoReplace(const std::string& from, HostDirectory& toDirectory, const std::string& to) override {
    using Move = FakeHost::Move;
    if (const std::optional<MoveOutcome> forced = host_.startMove(Move::renameNoReplace, to)) return *forced;
    Node& target = nodeOf(toDirectory);
    if (target.entries.count(std::string(to)) != 0)
      return host_.noteMove(Move::renameNoReplace, to, MoveOutcome::taken);
    move(from, target, to);
    return host_.noteMove(Move::renameNoReplace, to, MoveOutcome::done);
  }
  MoveOutcome link(const std::string& from, HostDirectory& toDirectory, const std::string& to) override {
    using Move = FakeHost::Move;
    if (const std::optional<MoveOutcome> forced = host_.startMove(Move::link, to)) return *forced;
    Node& target = nodeOf(toDirectory);
    if (target.entries.count(std::string(to)) != 0) return host_.noteMove(Move::link, to, MoveOutcome::taken);
    const std::shared_ptr<Node> file = entry(from);
    ++file->links;
    target.entries[std::string(to)] = file;
    host_.touch(target);
    return host_.noteMove(Move::link, to, MoveOutcome::done);
  }
  MoveOutcome createExclusive(const std::string& hostName, std::string_view contents) override {
    using Move = FakeHost::Move;
    if (const std::optional<MoveOutcome> forced = host_.startMove(Move::createExclusive, hostName)) return *forced;
    if (node_->entries.count(hostName) != 0) return host_.noteMove(Move::createExclusive, hostName, MoveOutcome::taken);
    auto file = std::make_shared<Node>();
    file->number = host_.nextNumber_++;
    file->links = 1;
    file->contents = contents;
    node_->entries[hostName] = file;
    host_.touch(*node_);
    return host_.noteMove(Move::createExclusive, hostName, MoveOutcome::done);
  }
  void renameReplacing(const std::string& from, HostDirectory& toDirectory, const std::string& to) override {
    (void)host_.startMove(FakeHost::Move::renameReplacing, to);
    move(from, nodeOf(toDirectory), to);
  }
  void remove(const std::string& hostName) override {
    const std::shared_ptr<Node> file = entry(hostName);
    --file->links;
    node_->entries.erase(std::string(hostName));
    host_.touch(*node_);
  }
  std::unique_ptr<files::HostFile> openFile(const std::string& hostName, files::FileOpening how) override {
    const auto it = node_->entries.find(std::string(hostName));
    if (how == files::FileOpening::createNew) {
      if (it != node_->entries.end()) fail("File already exists");
      auto file = std::make_shared<Node>();
      file->number = host_.nextNumber_++;
      file->links = 1;
      node_->entries[std::string(hostName)] = file;
      host_.touch(*node_);
      return std::make_unique<FakeFile>(file, std::nullopt);
    }
    if (it == node_->entries.end()) fail("File not found");
    std::optional<std::string> lines;
    if (how == files::FileOpening::read && !host_.tableLines.empty()) lines = host_.tableBytes();
    return std::make_unique<FakeFile>(it->second, std::move(lines));
  }
  std::optional<std::string> sync() override { return std::nullopt; }

 private:
  static Node& nodeOf(HostDirectory& directory) { return *static_cast<FakeDirectory&>(directory).node_; }
  std::shared_ptr<Node> entry(std::string_view hostName) {
    const auto it = node_->entries.find(std::string(hostName));
    if (it == node_->entries.end()) fail("File not found");
    return it->second;
  }
  void move(std::string_view from, Node& target, std::string_view to) {
    std::shared_ptr<Node> file = entry(from);
    node_->entries.erase(std::string(from));
    std::shared_ptr<Node>& replaced = target.entries[std::string(to)];
    if (replaced) --replaced->links;
    replaced = std::move(file);
    host_.touch(*node_);
    host_.touch(target);
  }

  FakeHost& host_;
  std::shared_ptr<Node> node_;
};

FakeHost::FakeHost() : root_(std::make_shared<Node>()) {
  root_->directory = true;
  root_->number = nextNumber_++;
}

FakeHost::~FakeHost() = default;

void FakeHost::touch(Node& directory) { directory.changed = ++clock_; }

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
      touch(*directory);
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
  std::shared_ptr<Node>& file = directory.entries[name];
  if (file && file->directory) throw std::invalid_argument("a directory at '" + hostPath + "'");
  if (!file) {
    file = std::make_shared<Node>();
    file->number = nextNumber_++;
    file->links = 1;
  }
  file->contents = contents;
  touch(directory);
}

void FakeHost::addDirectory(const std::string& hostPath) { (void)directoryAt(hostNamesOf(hostPath), true); }

void FakeHost::addLink(const std::string& existingPath, const std::string& newPath) {
  std::vector<std::string> from = hostNamesOf(existingPath);
  const std::string fromName = from.back();
  from.pop_back();
  std::vector<std::string> to = hostNamesOf(newPath);
  const std::string toName = to.back();
  to.pop_back();
  const std::shared_ptr<Node> file = directoryAt(from, false).entries.at(fromName);
  Node& directory = directoryAt(to, true);
  if (file->directory || directory.entries.count(toName) != 0) throw std::invalid_argument("cannot link " + newPath);
  ++file->links;
  directory.entries[toName] = file;
  touch(directory);
}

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
  std::sort(paths.begin(), paths.end());
  return paths;
}

namespace {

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
  }
  return "?";
}

}  // namespace

std::optional<MoveOutcome> FakeHost::startMove(Move move, const std::string& to) {
  if (beforeMove) beforeMove(move, to);
  if (move == Move::renameReplacing) {
    moves.push_back(std::string(nameOf(move)) + " " + to);
    return std::nullopt;
  }
  const auto forced = forcedAnswers.find(move);
  if (forced == forcedAnswers.end() || forced->second.empty()) return std::nullopt;
  const MoveOutcome outcome = forced->second.front();
  forced->second.pop_front();
  return noteMove(move, to, outcome);
}

MoveOutcome FakeHost::noteMove(Move move, const std::string& to, MoveOutcome outcome) {
  moves.push_back(std::string(nameOf(move)) + " " + to + " " + nameOf(outcome));
  return outcome;
}

std::string FakeHost::tableBytes() const {
  std::string bytes;
  for (const SjisText& line : tableLines) bytes += line.bytes() + "\r\n";
  return bytes;
}

std::unique_ptr<files::HostDirectory> FakeHost::openCurrentDirectory() {
  return std::make_unique<FakeDirectory>(*this, root_);
}

std::optional<EntryStatus> FakeHost::pathStatus(const std::string& hostPath) {
  if (std::find(hostFiles.begin(), hostFiles.end(), hostPath) == hostFiles.end()) return std::nullopt;
  std::shared_ptr<Node>& file = outside_[hostPath];
  if (!file) {
    file = std::make_shared<Node>();
    file->number = nextNumber_++;
    file->links = 1;
  }
  return statusOf(*file);
}

std::unique_ptr<files::HostFile> FakeHost::openPath(const std::string& hostPath) {
  if (!pathStatus(hostPath)) fail("File not found");
  std::optional<std::string> lines;
  if (!tableLines.empty()) lines = tableBytes();
  return std::make_unique<FakeFile>(outside_.at(hostPath), std::move(lines));
}

bool FakeHost::toSjis(std::string_view hostName, std::string& sjis) {
  sjis.assign(hostName);
  return true;
}

std::optional<std::string> FakeHost::fromSjis(std::string_view sjis) {
  if (sjis.find('/') != std::string_view::npos || sjis.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(sjis);
}

std::optional<std::string> FakeHost::utf8ToSjis(std::string_view utf8) { return hostUtf8ToCp932(utf8); }

}  // namespace volra::testing

#include "tests/support/fakes.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "dos/dos_name.h"
#include "text/run_stop.h"

namespace volra::testing {
namespace {

// The log's end mark is looked for within its last 128 bytes.
constexpr std::size_t kEndMarkWindow = 128;
constexpr char kEndMark = '\x1A';

[[noreturn]] void fail(const char* message) { throw RunFailure{message}; }

// The DOS name a host entry is seen under, or nothing when it is invisible.
std::optional<std::string> dosNameOf(const std::string& hostName) {
  std::string name = toUpper(SjisText(hostName)).bytes();
  if (!dos::isStoredName(name)) return std::nullopt;
  return name;
}

// A name as the records show it: "SUB\FOO.LZH".
std::string recordOf(const dos::DosPath& path) {
  std::string text;
  for (const std::string& directory : path.directories) text += directory + "\\";
  return text + path.file;
}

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
    if (name.empty()) throw std::invalid_argument("not a host path: '" + hostPath + "'");
  }
  return names;
}

}  // namespace

void FakeConsole::clearScreen() { transcript += "{clear}"; }

void FakeConsole::setColour(Colour c) {
  colour = c;
  transcript += "{colour " + std::to_string(static_cast<int>(c)) + "}";
}

void FakeConsole::writeText(const SjisText& s) {
  std::string bytes;
  for (char c : s.bytes()) {
    if (c == '\r' || c == '\n') {
      bytes += "\r\n";
    } else {
      bytes += c;
    }
  }
  output += bytes;
  transcript += bytes;
}

void FakeConsole::writeLine(const SjisText& s) {
  writeText(s);
  output += "\r\n";
  transcript += "\r\n";
}

void FakeConsole::beep() {
  output += '\x07';
  transcript += '\x07';
}

SjisText FakeConsole::readKey() {
  if (keys.empty()) throw RunFailure{"Input past end of file"};
  SjisText key = keys.front();
  keys.pop_front();
  ++keysRead;
  return key;
}

SjisText FakeConsole::pollKey() {
  if (keys.empty()) {
    if (inputEnds) throw RunEnd{};
    return SjisText();
  }
  return readKey();
}

struct FakeFiles::Node {
  bool directory = false;
  std::string contents;
  std::map<std::string, std::unique_ptr<Node>> entries;  // by host name

  using Entry = std::map<std::string, std::unique_ptr<Node>>::iterator;

  // The first entry (in host-name order) seen under dosName that is a
  // directory or not, as asked; entries.end() for none.
  Entry named(const std::string& dosName, bool wantDirectory) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->second->directory == wantDirectory && dosNameOf(it->first) == dosName) return it;
    }
    return entries.end();
  }
  Node* file(const std::string& dosName) {
    const Entry it = named(dosName, false);
    return it == entries.end() ? nullptr : it->second.get();
  }
  // True when an entry of either kind is seen under dosName.
  bool holds(const std::string& dosName) const {
    for (const auto& [hostName, node] : entries) {
      if (dosNameOf(hostName) == dosName) return true;
    }
    return false;
  }
  // The smallest DOS name of a file matching pattern, or of any file when
  // pattern is empty; the empty string for none.
  std::string firstFileMatching(const std::string& pattern) const {
    std::string best;
    for (const auto& [hostName, node] : entries) {
      if (node->directory) continue;
      const std::optional<std::string> dosName = dosNameOf(hostName);
      if (!dosName || (!best.empty() && !(*dosName < best))) continue;
      if (!pattern.empty() && !dos::wildcardMatch(pattern, *dosName)) continue;
      best = *dosName;
    }
    return best;
  }
  // The entry hostName, made when missing (a directory or a file, as asked).
  Node& child(const std::string& hostName, bool makeDirectory) {
    std::unique_ptr<Node>& node = entries[hostName];
    if (!node) {
      node = std::make_unique<Node>();
      node->directory = makeDirectory;
    }
    return *node;
  }
  void collectPaths(const std::string& prefix, std::vector<std::string>& paths) const {
    for (const auto& [hostName, node] : entries) {
      if (node->directory) {
        paths.push_back(prefix + hostName + "/");
        node->collectPaths(prefix + hostName + "/", paths);
      } else {
        paths.push_back(prefix + hostName);
      }
    }
  }
};

FakeFiles::FakeFiles() : root_(std::make_unique<Node>()) { root_->directory = true; }

FakeFiles::~FakeFiles() = default;

void FakeFiles::addFile(const std::string& hostPath, const std::string& contents) {
  const std::vector<std::string> names = hostNamesOf(hostPath);
  Node* directory = root_.get();
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    directory = &directory->child(names[i], true);
    if (!directory->directory) throw std::invalid_argument("a file on the way to '" + hostPath + "'");
  }
  Node& file = directory->child(names.back(), false);
  if (file.directory) throw std::invalid_argument("a directory at '" + hostPath + "'");
  file.contents = contents;
}

void FakeFiles::addDirectory(const std::string& hostPath) {
  Node* directory = root_.get();
  for (const std::string& name : hostNamesOf(hostPath)) {
    directory = &directory->child(name, true);
    if (!directory->directory) throw std::invalid_argument("a file on the way to '" + hostPath + "'");
  }
}

std::optional<std::string> FakeFiles::contents(const std::string& hostPath) const {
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

std::vector<std::string> FakeFiles::paths() const {
  std::vector<std::string> paths;
  root_->collectPaths("", paths);
  std::sort(paths.begin(), paths.end());
  return paths;
}

FakeFiles::Node* FakeFiles::openDirectory(const std::vector<std::string>& names, bool mustExist) {
  Node* current = root_.get();
  for (const std::string& name : names) {
    const Node::Entry it = dos::hasWildcards(name) ? current->entries.end() : current->named(name, true);
    if (it == current->entries.end()) {
      if (mustExist) fail("Path not found");
      return nullptr;
    }
    current = it->second.get();
  }
  return current;
}

void FakeFiles::closeLog() {
  log_ = nullptr;
  logCut_.reset();
}

SjisText FakeFiles::findFile(const SjisText& pattern) {
  const dos::DosPath path = dos::readName(pattern, dos::NameUse::search);
  Node* directory = openDirectory(path.directories, false);
  if (directory == nullptr) return SjisText();
  if (path.file.empty() || dos::hasWildcards(path.file)) return SjisText(directory->firstFileMatching(path.file));
  return directory->file(path.file) == nullptr ? SjisText() : SjisText(path.file);
}

void FakeFiles::renameFile(const SjisText& oldName, const SjisText& newName) {
  if (oldName.empty() || newName.empty()) fail("Bad file name");
  const dos::DosPath from = dos::readName(oldName, dos::NameUse::openOrRename);
  const dos::DosPath to = dos::readName(newName, dos::NameUse::openOrRename);

  Node& fromDir = requireDirectory(from.directories);
  if (from.file.empty()) fail("File not found");  // a directory, not a file
  const Node::Entry source = fromDir.named(from.file, false);
  if (source == fromDir.entries.end()) fail("File not found");
  if (source->second.get() == log_ || source->second.get() == table_) fail("File already open");
  if (const auto pair = secondNamePair(recordOf(from), recordOf(to)); pair != oneFile.end()) {
    fromDir.entries.erase(source);  // only the old name goes
    oneFile.erase(pair);
    renames.emplace_back(recordOf(from), recordOf(to));
    return;
  }

  Node& toDir = requireDirectory(to.directories);
  if (to.file.empty()) fail("File already exists");  // the directory itself
  if (toDir.holds(to.file)) fail("File already exists");

  std::unique_ptr<Node> moved = std::move(source->second);
  fromDir.entries.erase(source);
  toDir.entries[to.file] = std::move(moved);
  renames.emplace_back(recordOf(from), recordOf(to));
}

void FakeFiles::openLog(const SjisText& name) {
  const dos::DosPath path = dos::readName(name, dos::NameUse::openOrRename);
  Node& directory = requireDirectory(path.directories);
  if (path.file.empty()) fail("Bad file name");
  closeLog();

  Node* file = directory.file(path.file);
  if (file == nullptr) {
    // Held by a directory: not a file to write to.
    if (directory.holds(path.file)) fail("Permission denied");
    file = &directory.child(path.file, false);
  }
  if (file == table_) fail("File already open");
  const std::size_t size = file->contents.size();
  const std::size_t windowStart = size - std::min(size, kEndMarkWindow);
  const std::size_t mark = file->contents.find(kEndMark, windowStart);
  if (mark != std::string::npos) logCut_ = mark;
  log_ = file;
  logName = recordOf(path);
}

void FakeFiles::logLine(const SjisText& line) {
  if (log_ == nullptr) fail("Bad file number");
  std::string& contents = log_->contents;
  if (logCut_) {
    contents.resize(*logCut_);
    logCut_.reset();
  }
  contents += line.bytes() + "\r\n";
  logged.push_back(line.bytes());
}

TableEncoding FakeFiles::openTable(const SjisText& name) {
  if (name.empty()) fail("Bad file name or number");
  const dos::DosPath path = dos::readName(name, dos::NameUse::openOrRename);
  Node& directory = requireDirectory(path.directories);
  if (path.file.empty()) fail("File not found");  // a directory, not a file
  table_ = nullptr;

  const Node* file = directory.file(path.file);
  if (file == nullptr) fail("File not found");
  if (file == log_) fail("File already open");
  table_ = file;
  hostTableOpen_ = false;
  tableName = recordOf(path);
  return tableEncoding;
}

void FakeFiles::addFiles(const std::vector<std::pair<std::string, std::string>>& pathsAndContents) {
  for (const auto& [hostPath, text] : pathsAndContents) addFile(hostPath, text);
}

std::map<std::string, std::string> FakeFiles::fileContents() const {
  std::map<std::string, std::string> all;
  for (const std::string& path : paths()) {
    if (std::optional<std::string> text = contents(path)) all[path] = *text;
  }
  return all;
}

bool FakeFiles::isHostFile(const std::string& hostPath) {
  return std::find(hostFiles.begin(), hostFiles.end(), hostPath) != hostFiles.end();
}

TableEncoding FakeFiles::openHostTable(const std::string& hostPath) {
  if (!isHostFile(hostPath)) fail("File not found");
  table_ = nullptr;
  hostTableOpen_ = true;
  tableName = hostPath;
  return tableEncoding;
}

SjisText FakeFiles::readTableLine() {
  if (tableAtEnd()) return SjisText();
  SjisText line = tableLines.front();
  tableLines.pop_front();
  return line;
}

void FakeFiles::closeAll() {
  ++closeCount;
  closeLog();
  table_ = nullptr;
  hostTableOpen_ = false;
}

std::set<std::pair<std::string, std::string>>::iterator FakeFiles::secondNamePair(const std::string& a,
                                                                                  const std::string& b) {
  auto it = oneFile.find({a, b});
  return it != oneFile.end() ? it : oneFile.find({b, a});
}

bool FakeFiles::sameFile(const SjisText& a, const SjisText& b) {
  const dos::DosPath first = dos::readName(a, dos::NameUse::search);
  const dos::DosPath second = dos::readName(b, dos::NameUse::search);
  return secondNamePair(recordOf(first), recordOf(second)) != oneFile.end();
}

bool FakeFiles::hasSecondName(const SjisText& name, const SjisText& nearby) {
  const std::string wanted = recordOf(dos::readName(name, dos::NameUse::search));
  dos::DosPath nearbyPath = dos::readName(nearby, dos::NameUse::search);
  nearbyPath.file.clear();
  const std::string nearbyDirectory = recordOf(nearbyPath);
  auto inNearbyDirectory = [&](const std::string& record) {
    const std::size_t cut = record.rfind('\\');
    return (cut == std::string::npos ? std::string() : record.substr(0, cut + 1)) == nearbyDirectory;
  };
  for (const auto& [first, second] : oneFile) {
    if ((first == wanted && inNearbyDirectory(second)) || (second == wanted && inNearbyDirectory(first))) return true;
  }
  return false;
}

}  // namespace volra::testing

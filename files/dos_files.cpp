#include "files/dos_files.h"

#include <optional>
#include <utility>

#include "text/run_stop.h"

namespace volra::files {
namespace {

[[noreturn]] void fail(const char* message) { throw RunFailure{message}; }
[[noreturn]] void refuse(const char* message) { throw RenameRefused{{message}}; }

// True when every byte is ASCII other than NUL: such a name is its own host
// form.
bool isPlainAscii(std::string_view text) {
  for (const char c : text) {
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// True when the entry is a regular file with more than one name.
bool linkedMoreThanOnce(const std::optional<EntryStatus>& status) {
  return status && status->kind == EntryKind::regular && status->links > 1;
}

// True when the file system holds the new host name only where the index
// does: an ASCII name, which the DOS rules fold as every file system does,
// in a directory of no name another rule folds onto one, and without the
// "~" of the short names FAT gives long ones (a long name answers to its
// short one there).
bool foldsAsTheIndex(const DirectoryIndex& index, const std::string& hostName) {
  return isPlainAscii(hostName) && hostName.find('~') == std::string::npos && !index.mayFoldOntoAscii();
}

// What is left of a rename from one entry to another, two different entries,
// stopped half-way.
enum class HalfDone {
  no,                   // nothing: two files
  twoNames,             // a link: both are names of one regular file
  targetIsPlaceholder,  // the placeholder of the source's rename to the target
  sourceIsPlaceholder,  // the placeholder of the target's rename to the source
};

HalfDone halfDoneRename(HostDirectory& sourceDir, const std::string& source, HostDirectory& targetDir,
                        const std::string& target) {
  const std::optional<EntryStatus> a = sourceDir.status(source);
  if (!a || a->kind != EntryKind::regular) return HalfDone::no;
  const std::optional<EntryStatus> b = targetDir.status(target);
  if (!b || b->kind != EntryKind::regular) return HalfDone::no;
  // One of the names may show an old link count: FUSE keeps a file's status
  // for each name it was looked up by (bindfs).
  if ((a->links > 1 || b->links > 1) && b->identity == a->identity) return HalfDone::twoNames;
  if (isPlaceholderOf(targetDir, target, *b, source)) return HalfDone::targetIsPlaceholder;
  if (isPlaceholderOf(sourceDir, source, *a, target)) return HalfDone::sourceIsPlaceholder;
  return HalfDone::no;
}

}  // namespace

DosFiles::DosFiles(std::unique_ptr<HostFiles> host)
    : host_(std::move(host)), reservesNames_(host_->reservesNames()), walk_(*host_), table_(*host_) {}

dos::DosPath DosFiles::readHostName(const SjisText& name, dos::NameUse use) {
  dos::DosPath path = dos::readName(name, use);
  if (!reservesNames_) return path;
  // A reserved name lies outside the current directory, as a name that
  // climbs above it does.
  for (const std::string& directory : path.directories) {
    if (host_->reservesName(directory)) fail("Path not found");
  }
  if (!path.file.empty() && !dos::hasWildcards(path.file) && host_->reservesName(path.file)) fail("Path not found");
  return path;
}

std::string DosFiles::hostNameOf(const std::string& dosName) {
  // An ASCII name (nearly every one) is its own host name.
  if (isPlainAscii(dosName)) return dosName;
  std::optional<std::string> host = host_->fromSjis(dosName);
  if (!host) fail("Bad file name");
  return std::move(*host);
}

void DosFiles::closeLog() {
  log_.close();
  openFiles_.closed(OpenRole::log);
}

void DosFiles::closeTable() {
  table_.close();
  openFiles_.closed(OpenRole::table);
}

DosFiles::Looked::~Looked() { files_.decidedUnder_ = files_.walk_.foreignChanges(); }

SjisText DosFiles::findFile(const SjisText& pattern) {
  const Looked looked(*this);
  // One component in stored form, without wildcards: nearly every search,
  // looked up in the current directory at once.
  if (const dos::ShortName plain = dos::plainStoredShortName(pattern.view());
      plain.size != 0 && !reserved(plain.view())) {
    return walk_.currentIndex().regularEntry(plain.view()) == nullptr ? SjisText() : SjisText(plain.view());
  }
  const dos::DosPath path = readHostName(pattern, dos::NameUse::search);
  std::optional<Directory> directory = walk_.find(path.directories);
  if (!directory) return SjisText();
  const DirectoryIndex& index = walk_.index(*directory);
  if (path.file.empty() || dos::hasWildcards(path.file)) return SjisText(index.firstRegularMatching(path.file));
  return index.regularEntry(path.file) == nullptr ? SjisText() : SjisText(path.file);
}

bool DosFiles::holdsFile(const SjisText& name) {
  const Looked looked(*this);
  // The index's names are stored names, each its own reading: a file listed
  // under name is what findFile gives.  Any other name goes through findFile,
  // which fails as it does on a name the rules refuse.
  if (walk_.currentIndex().regularEntry(name.view()) != nullptr) return true;
  return findFile(name) == name;
}

bool DosFiles::sameFile(const SjisText& a, const SjisText& b) {
  const Looked looked(*this);
  const dos::DosPath first = readHostName(a, dos::NameUse::search);
  const dos::DosPath second = readHostName(b, dos::NameUse::search);
  for (const dos::DosPath* path : {&first, &second}) {
    if (path->file.empty() || dos::hasWildcards(path->file)) return false;
  }
  const std::optional<Directory> secondDir = walk_.find(second.directories);
  if (!secondDir) return false;
  const HostEntry* secondEntry = walk_.index(*secondDir).regularEntry(second.file);
  if (secondEntry == nullptr) return false;
  const HostEntry secondListed = *secondEntry;
  const std::string& secondHost = secondListed.hostName;
  const std::uint64_t secondFile = secondListed.listedFile;
  const std::optional<Directory> firstDir = walk_.find(first.directories);
  if (!firstDir) return false;
  const DirectoryIndex& firstIndex = walk_.index(*firstDir);
  const HostEntry* firstEntry = firstIndex.regularEntry(first.file);
  if (firstEntry == nullptr) return false;
  if (first.directories == second.directories && firstEntry->hostName == secondHost) return false;  // one entry
  // Two entries that surely list two files, where no placeholder can be or
  // the listed sizes show none, are no rename stopped half-way: told
  // without a status call.
  const std::uint64_t firstFile = firstEntry->listedFile;
  if (first.directories == second.directories && openFiles_.listedNumbersHold() && firstFile != 0 && secondFile != 0 &&
      firstFile != secondFile && !firstIndex.mayShareFile(firstFile) &&
      (!firstDir->host().mayHoldPlaceholders() || !eitherMayBePlaceholder(*firstEntry, secondListed))) {
    return false;
  }
  return halfDoneRename(firstDir->host(), firstEntry->hostName, secondDir->host(), secondHost) != HalfDone::no;
}

bool DosFiles::hasSecondName(const SjisText& name, const SjisText& nearby) {
  const Looked looked(*this);
  // Both plain, so both in the current directory: nearly every record.
  if (const dos::ShortName plain = dos::plainStoredShortName(name.view()),
      nearbyPlain = dos::plainStoredShortName(nearby.view());
      plain.size != 0 && nearbyPlain.size != 0 && openFiles_.listedNumbersHold() && !reserved(plain.view()) &&
      !reserved(nearbyPlain.view())) {
    const DirectoryIndex& index = walk_.currentIndex();
    const HostEntry* entry = index.regularEntry(plain.view());
    if (entry == nullptr) return false;
    if (entry->listedFile != 0) return index.mayShareFile(entry->listedFile);
  }
  const dos::DosPath path = readHostName(name, dos::NameUse::search);
  const dos::DosPath nearbyPath = readHostName(nearby, dos::NameUse::search);
  if (path.file.empty() || dos::hasWildcards(path.file)) return false;
  const std::optional<Directory> directory = walk_.find(path.directories);
  if (!directory) return false;
  const DirectoryIndex& index = walk_.index(*directory);
  const HostEntry* entry = index.regularEntry(path.file);
  if (entry == nullptr || singleNamed(*directory)) return false;
  // A second name in the same directory is another entry listing the same
  // file number, which the index knows without a status call.
  if (nearbyPath.directories == path.directories && openFiles_.listedNumbersHold() && entry->listedFile != 0) {
    return index.mayShareFile(entry->listedFile);
  }
  return linkedMoreThanOnce(directory->host().status(entry->hostName));
}

bool DosFiles::singleNamed(const Directory& directory) {
  // Learnt from the first link the file system refused for want of links;
  // where the notices are not complete the file system may be a mirror of
  // another that has them.
  return renamer_.knownWithoutLinks(walk_.identityOf(directory)) && walk_.toldEverything(directory);
}

bool DosFiles::mayHoldPlaceholder(const SjisText& nearby) {
  // A plain name lies in the current directory: nearly every record.
  if (dos::plainStoredShortName(nearby.view()).size != 0) {
    (void)walk_.currentIndex();
    return walk_.currentHost().mayHoldPlaceholders();
  }
  const dos::DosPath path = readHostName(nearby, dos::NameUse::search);
  const std::optional<Directory> directory = walk_.find(path.directories);
  return !directory || directory->host().mayHoldPlaceholders();
}

void DosFiles::renameFile(const SjisText& oldName, const SjisText& newName) {
  if (oldName.empty() || newName.empty()) fail("Bad file name");
  const dos::DosPath from = readHostName(oldName, dos::NameUse::openOrRename);
  const dos::DosPath to = readHostName(newName, dos::NameUse::openOrRename);

  const Directory fromDir = walk_.require(from.directories);
  if (from.file.empty()) fail("File not found");  // a directory, not a file
  DirectoryIndex& fromIndex = walk_.index(fromDir);
  const Directory toDir = walk_.require(to.directories);
  if (to.file.empty()) fail("File already exists");  // the directory itself
  // Within one directory, one index serves both names.
  const bool sameDirectory = from.directories == to.directories;
  DirectoryIndex& toIndex = sameDirectory ? fromIndex : walk_.index(toDir);
  // What the caller decided on may have changed since it looked (the look
  // just taken saw another program's change): then it decides afresh.
  const bool changedSince = walk_.foreignChanges() != decidedUnder_;
  auto failOrRefuse = [&](const char* message) {
    if (changedSince) refuse(message);
    fail(message);
  };

  const HostEntry* source = fromIndex.regularEntry(from.file);
  if (source == nullptr) failOrRefuse("File not found");
  const std::string fromHost = source->hostName;
  const std::uint64_t listedFile = source->listedFile;
  if (openFiles_.mayBeOpen(listedFile) &&
      (!singleNamed(fromDir) || openFiles_.mayBeOpenAt(walk_.identityOf(fromDir), fromHost))) {
    const std::optional<EntryStatus> status = fromDir.host().status(fromHost);
    if (!status) {
      // Gone, though the index still lists it: another program took it.
      walk_.lookAgain();
      walk_.index(fromDir).remove(from.file, fromHost);
      refuse("File not found");
    }
    if (openFiles_.isOpen(status->identity)) fail("File already open");
  }

  // Any entry of the name, in any case and of any kind, holds it; only the
  // rename itself, stopped half-way, does not stand in the way: the file
  // under a name of its own, or a placeholder of either name's rename
  // (no_replace_rename.h), and then only the old name goes, or the file
  // takes the placeholder's place.
  const bool ascii = isPlainAscii(to.file);
  std::string toHost;
  bool ontoPlaceholder = false;
  if (toIndex.holds(to.file)) {
    const HostEntry* heldBy = toIndex.regularEntry(to.file);
    if (heldBy == nullptr || (sameDirectory && heldBy->hostName == fromHost)) fail("File already exists");
    toHost = heldBy->hostName;
    const HalfDone halfDone = halfDoneRename(fromDir.host(), fromHost, toDir.host(), toHost);
    if (halfDone == HalfDone::no) failOrRefuse("File already exists");
    if (halfDone != HalfDone::targetIsPlaceholder) {
      walk_.expect(fromDir, NoticeKind::removed, fromHost);
      fromDir.host().remove(fromHost);
      fromIndex.remove(from.file, fromHost);
      walk_.changed(fromDir);
      return;
    }
    ontoPlaceholder = true;
  } else {
    toHost = ascii ? to.file : hostNameOf(to.file);
  }

  // Where the rename may be a plain one, the look it rests on is taken now,
  // before the change is expected.
  RenameTarget target{walk_.identityOf(toDir), false};
  if (!ontoPlaceholder && renamer_.knownWithoutNoReplace(target.identity) && foldsAsTheIndex(toIndex, toHost)) {
    target.seenFreeJustNow = walk_.seenJustNow(toDir);
  }
  walk_.expect(fromDir, NoticeKind::removed, fromHost);
  walk_.expect(toDir, NoticeKind::added, toHost);
  if (ontoPlaceholder) {
    fromDir.host().renameReplacing(fromHost, toDir.host(), toHost);
    toIndex.remove(to.file, toHost);
  } else if (const MoveOutcome outcome = renamer_.rename(fromDir.host(), fromHost, toDir.host(), toHost, target);
             outcome != MoveOutcome::done) {
    refused(outcome, fromDir, from.file, fromHost, toDir, to.file, toHost);
  } else if (renamer_.lastWentThroughPlaceholder()) {
    walk_.expect(toDir, NoticeKind::added, toHost);  // the placeholder's creation, then the rename onto it
  }
  // The host name gives an ASCII name back as its DOS name, since the name
  // rules made it a stored name.
  const std::optional<std::string> dosName = ascii ? to.file : dosNameOf(*host_, toHost);
  if (sameDirectory && dosName) {
    fromIndex.renameOwn(from.file, fromHost, *dosName, toHost);
  } else {
    fromIndex.remove(from.file, fromHost);
    // A rename keeps the file; one from another directory may join a link
    // of the file already there.
    if (dosName) toIndex.addOwn(*dosName, HostEntry{toHost, EntryKind::regular, listedFile}, !sameDirectory);
  }
  walk_.changed(fromDir);
  if (!sameDirectory) walk_.changed(toDir);
  undoIfRaced(fromDir, from.file, fromHost, toDir, to.file, toHost);
}

void DosFiles::undoIfRaced(const Directory& fromDir, const std::string& fromDos, const std::string& fromHost,
                           const Directory& toDir, const std::string& toDos, const std::string& toHost) {
  std::vector<std::string> raced = walk_.racedWith(fromDir);
  if (&fromDir.host() != &toDir.host()) {
    for (std::string& name : walk_.racedWith(toDir)) raced.push_back(std::move(name));
  }
  if (raced.empty()) return;  // nearly every rename
  // The decision rested on the old name being there, and on the new name and
  // every name of its stem (the numbered names) being free or taken as seen.
  const std::string_view stem = std::string_view(toDos).substr(0, toDos.find('.'));
  bool stale = false;
  for (const std::string& hostName : raced) {
    const std::optional<std::string> dosName = dosNameOf(*host_, hostName);
    if (!dosName) continue;
    const std::string_view dos = *dosName;
    stale = stale || dos == fromDos || dos == toDos || dos.substr(0, dos.find('.')) == stem;
  }
  if (!stale) return;
  // Another program changed one of those names after the look and before the
  // rename: the rename is taken back, where the old name is still free, and
  // the record decided afresh.
  walk_.lookAgain();
  DirectoryIndex& toIndex = walk_.index(toDir);
  DirectoryIndex& fromIndex = walk_.index(fromDir);
  if (toIndex.regularEntry(toDos) == nullptr || fromIndex.holds(fromDos)) return;
  const std::uint64_t listedFile = toIndex.regularEntry(toDos)->listedFile;
  RenameTarget target{walk_.identityOf(fromDir), false};
  if (renamer_.knownWithoutNoReplace(target.identity) && foldsAsTheIndex(fromIndex, fromHost)) {
    target.seenFreeJustNow = walk_.seenJustNow(fromDir);
  }
  walk_.expect(toDir, NoticeKind::removed, toHost);
  walk_.expect(fromDir, NoticeKind::added, fromHost);
  if (renamer_.rename(toDir.host(), toHost, fromDir.host(), fromHost, target) != MoveOutcome::done) return;
  if (&fromDir.host() == &toDir.host()) {
    toIndex.renameOwn(toDos, toHost, fromDos, fromHost);
  } else {
    toIndex.remove(toDos, toHost);
    fromIndex.addOwn(fromDos, HostEntry{fromHost, EntryKind::regular, listedFile}, true);
  }
  walk_.changed(toDir);
  if (&fromDir.host() != &toDir.host()) walk_.changed(fromDir);
  refuse("File already exists");
}

void DosFiles::refused(MoveOutcome outcome, const Directory& fromDir, const std::string& fromDos,
                       const std::string& fromHost, const Directory& toDir, const std::string& toDos,
                       const std::string& toHost) {
  // Nothing changed: the expected notices will not come, and the next look
  // reads the directories afresh.
  walk_.lookAgain();
  if (outcome == MoveOutcome::missing) {
    walk_.index(fromDir).remove(fromDos, fromHost);
    refuse("File not found");
  }
  // Taken: by what the host holds under the name now, which its own folding
  // may have found for it.
  const std::optional<EntryStatus> holder = toDir.host().status(toHost);
  if (holder && holder->kind == EntryKind::regular) {
    DirectoryIndex& toIndex = walk_.index(toDir);
    if (!toIndex.holds(toDos))
      toIndex.addOwn(toDos, HostEntry{toHost, EntryKind::regular, holder->identity.file}, true);
    refuse("File already exists");
  }
  fail("File already exists");
}

void DosFiles::openLog(const SjisText& name) {
  const dos::DosPath path = readHostName(name, dos::NameUse::openOrRename);
  const Directory directory = walk_.require(path.directories);
  if (path.file.empty()) fail("Bad file name");
  closeLog();

  walk_.lookAgain();
  DirectoryIndex& index = walk_.index(directory);
  const HostEntry* listed = index.regularEntry(path.file);
  std::string host;
  std::optional<std::uint64_t> listedFile;
  if (listed != nullptr) {
    host = listed->hostName;
    listedFile = listed->listedFile;
  } else {
    // Held by a directory or another kind of entry: not a file to write to.
    if (index.holds(path.file)) fail("Permission denied");
    host = hostNameOf(path.file);
  }
  if (!listedFile) walk_.expect(directory, NoticeKind::added, host);
  std::unique_ptr<HostFile> file =
      directory.host().openFile(host, listedFile ? FileOpening::append : FileOpening::createNew);
  const EntryStatus status = file->status();
  if (status.kind != EntryKind::regular) fail("Permission denied");
  if (openFiles_.isOpen(status.identity)) fail("File already open");
  if (listedFile) openFiles_.noteListed(*listedFile, status.identity.file);
  log_.start(std::move(file), status.size);
  if (!listedFile) {
    // A new log goes into the index as the program's own renames do, so that
    // the directory need not be read again for it.
    if (const std::optional<std::string> dosName = dosNameOf(*host_, host)) {
      index.addOwn(*dosName, HostEntry{host, EntryKind::regular, status.identity.file}, false);
    }
    walk_.changed(directory);
  }
  openFiles_.opened(OpenRole::log, status.identity);
  openFiles_.namedIn(OpenRole::log, walk_.identityOf(directory), host);
}

void DosFiles::logLine(const SjisText& line) { log_.writeLine(line.bytes()); }

TableEncoding DosFiles::startTable(std::unique_ptr<HostFile> file, const FileIdentity& identity) {
  const TableEncoding encoding = table_.start(std::move(file), tableEncoding_);
  openFiles_.opened(OpenRole::table, identity);
  return encoding;
}

TableEncoding DosFiles::openTable(const SjisText& name) {
  if (name.empty()) fail("Bad file name or number");
  const dos::DosPath path = readHostName(name, dos::NameUse::openOrRename);
  const Directory directory = walk_.require(path.directories);
  if (path.file.empty()) fail("File not found");  // a directory, not a file
  closeTable();

  walk_.lookAgain();
  const HostEntry* listed = walk_.index(directory).regularEntry(path.file);
  if (listed == nullptr) fail("File not found");
  const std::uint64_t listedFile = listed->listedFile;
  const std::string hostName = listed->hostName;
  std::unique_ptr<HostFile> file = directory.host().openFile(hostName, FileOpening::read);
  const EntryStatus status = file->status();
  if (status.kind != EntryKind::regular) fail("File not found");
  if (openFiles_.isOpen(status.identity)) fail("File already open");
  openFiles_.noteListed(listedFile, status.identity.file);
  const TableEncoding encoding = startTable(std::move(file), status.identity);
  openFiles_.namedIn(OpenRole::table, walk_.identityOf(directory), hostName);
  return encoding;
}

bool DosFiles::isHostFile(const std::string& hostPath) {
  if (hostPath.empty()) return false;
  const std::optional<EntryStatus> status = host_->pathStatus(hostPath);
  return status && status->kind == EntryKind::regular;
}

TableEncoding DosFiles::openHostTable(const std::string& hostPath) {
  if (hostPath.empty()) fail("Bad file name or number");
  closeTable();
  // Links are followed here, since the user named the file.
  std::unique_ptr<HostFile> file = host_->openPath(hostPath);
  const EntryStatus status = file->status();
  if (status.kind != EntryKind::regular) fail("File not found");
  if (openFiles_.isOpen(status.identity)) fail("File already open");
  return startTable(std::move(file), status.identity);
}

bool DosFiles::tableAtEnd() { return table_.atEnd(); }

SjisText DosFiles::readTableLine() {
  // Each record is decided on a fresh look at the directories.
  walk_.nextDecision();
  return table_.readLine();
}

void DosFiles::closeAll() {
  const std::optional<std::string> logFailure = log_.flushToDevice();
  closeLog();
  closeTable();
  const std::optional<std::string> directoryFailure = walk_.flushChanged();
  if (logFailure) throw RunFailure{*logFailure};
  if (directoryFailure) throw RunFailure{*directoryFailure};
}

}  // namespace volra::files

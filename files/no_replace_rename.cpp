#include "files/no_replace_rename.h"

#include <memory>
#include <optional>

#include "text/run_stop.h"

namespace volra::files {
namespace {

constexpr std::string_view kMarkStart = "volra renames ";
constexpr std::string_view kMarkEnd = " to this name\r\n";

// Removes name of directory after a failure, which is then the one reported.
void removeAfterFailure(HostDirectory& directory, const std::string& name) {
  try {
    directory.remove(name);
  } catch (const RunFailure&) {
    // the first failure is the one reported
  }
}

}  // namespace

std::string placeholderMark(std::string_view source) {
  std::string mark;
  mark.reserve(kMarkStart.size() + source.size() + kMarkEnd.size());
  mark.append(kMarkStart).append(source).append(kMarkEnd);
  return mark;
}

bool isPlaceholderOf(HostDirectory& directory, const std::string& hostName, const EntryStatus& status,
                     std::string_view source) {
  // The size rules out nearly every file without reading it.
  if (status.kind != EntryKind::regular || status.links != 1 ||
      status.size != kMarkStart.size() + source.size() + kMarkEnd.size()) {
    return false;
  }
  const std::string mark = placeholderMark(source);
  const std::unique_ptr<HostFile> file = directory.openFile(hostName, FileOpening::read);
  // One byte more than the mark, so that a file grown since is no placeholder.
  std::string bytes(mark.size() + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t n = file->readAt(got, bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  return got == mark.size() && bytes.compare(0, got, mark) == 0;
}

MoveOutcome NoReplaceRename::rename(HostDirectory& fromDirectory, const std::string& from, HostDirectory& toDirectory,
                                    const std::string& to, const RenameTarget& target) {
  throughPlaceholder_ = false;
  if (withoutNoReplace_.empty() || withoutNoReplace_.count(target.identity) == 0) {
    switch (const MoveOutcome outcome = fromDirectory.renameNoReplace(from, toDirectory, to)) {
      case MoveOutcome::done:
      case MoveOutcome::taken:
      case MoveOutcome::missing:
        return outcome;
      case MoveOutcome::unsupported:
        withoutNoReplace_.insert(target.identity);
        break;
      case MoveOutcome::refused:
        break;
    }
  }

  if (target.seenFreeJustNow) return renamePlainly(fromDirectory, from, toDirectory, to);
  if (withoutLinks_.empty() || withoutLinks_.count(target.identity) == 0) {
    switch (const MoveOutcome outcome = fromDirectory.link(from, toDirectory, to)) {
      case MoveOutcome::done:
        try {
          fromDirectory.remove(from);
        } catch (const RunFailure&) {
          // The new name goes again only while the old one still names the
          // same file: taken away or replaced meanwhile, the new name is the
          // file's only one, and the rename is done.
          const std::optional<EntryStatus> old = fromDirectory.status(from);
          const std::optional<EntryStatus> made = toDirectory.status(to);
          if (made && (!old || old->identity != made->identity)) return MoveOutcome::done;
          removeAfterFailure(toDirectory, to);
          throw;
        }
        return outcome;
      case MoveOutcome::taken:
      case MoveOutcome::missing:
        return outcome;
      case MoveOutcome::unsupported:
        withoutLinks_.insert(target.identity);
        break;
      case MoveOutcome::refused:
        // Asked again for the next file: another file may pass the rule.
        break;
    }
  }

  return renameOntoPlaceholder(fromDirectory, from, toDirectory, to);
}

MoveOutcome NoReplaceRename::renamePlainly(HostDirectory& fromDirectory, const std::string& from,
                                           HostDirectory& toDirectory, const std::string& to) {
  try {
    fromDirectory.renameReplacing(from, toDirectory, to);
  } catch (const RunFailure&) {
    if (!fromDirectory.status(from)) return MoveOutcome::missing;
    if (const std::optional<EntryStatus> held = toDirectory.status(to); held && held->kind == EntryKind::directory) {
      return MoveOutcome::taken;
    }
    throw;
  }
  return MoveOutcome::done;
}

MoveOutcome NoReplaceRename::renameOntoPlaceholder(HostDirectory& fromDirectory, const std::string& from,
                                                   HostDirectory& toDirectory, const std::string& to) {
  // The file system itself refuses a taken name here, so what the rename
  // then replaces is the program's own.
  if (const MoveOutcome made = toDirectory.createExclusive(to, placeholderMark(from)); made != MoveOutcome::done) {
    return made;
  }
  try {
    fromDirectory.renameReplacing(from, toDirectory, to);
  } catch (const RunFailure&) {
    removeAfterFailure(toDirectory, to);
    if (!fromDirectory.status(from)) return MoveOutcome::missing;
    throw;
  }
  throughPlaceholder_ = true;
  return MoveOutcome::done;
}

}  // namespace volra::files

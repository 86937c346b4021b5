#include "files/no_replace_rename.h"

#include "text/run_stop.h"

namespace volra::files {
MoveOutcome NoReplaceRename::rename(HostDirectory& fromDirectory, const std::string& from, HostDirectory& toDirectory,
                                    const std::string& to) {
  // Nearly every run meets only file systems that offer it, and then pays no
  // status call for this memory.
  const bool refused = !withoutNoReplace_.empty() && withoutNoReplace_.count(toDirectory.stamp().identity) != 0;
  if (!refused) {
    const MoveOutcome outcome = fromDirectory.renameNoReplace(from, toDirectory, to);
    switch (outcome) {
      case MoveOutcome::done:
      case MoveOutcome::taken:
      case MoveOutcome::missing:
        return outcome;
      case MoveOutcome::unsupported:
        withoutNoReplace_.insert(toDirectory.stamp().identity);
        break;
    }
  }

  switch (const MoveOutcome outcome = fromDirectory.link(from, toDirectory, to)) {
    case MoveOutcome::done:
      try {
        fromDirectory.remove(from);
      } catch (const RunFailure&) {
        try {
          toDirectory.remove(to);
        } catch (const RunFailure&) {
          // the removal's own failure is the one reported
        }
        throw;
      }
      return outcome;
    case MoveOutcome::taken:
    case MoveOutcome::missing:
      return outcome;
    case MoveOutcome::unsupported:
      break;
  }

  if (toDirectory.status(to)) return MoveOutcome::taken;
  if (!fromDirectory.status(from)) return MoveOutcome::missing;
  fromDirectory.renameReplacing(from, toDirectory, to);
  return MoveOutcome::done;
}

}  // namespace volra::files

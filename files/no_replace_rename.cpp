#include "files/no_replace_rename.h"

#include "text/run_stop.h"

namespace volra::files {
namespace {

[[noreturn]] void taken() { throw RunFailure{"File already exists"}; }

}  // namespace

void NoReplaceRename::rename(HostDirectory& fromDirectory, const std::string& from, HostDirectory& toDirectory,
                             const std::string& to) {
  // Nearly every run meets only file systems that offer it, and then pays no
  // status call for this memory.
  const bool refused = !withoutNoReplace_.empty() && withoutNoReplace_.count(toDirectory.stamp().identity) != 0;
  if (!refused) {
    switch (fromDirectory.renameNoReplace(from, toDirectory, to)) {
      case MoveOutcome::done:
        return;
      case MoveOutcome::taken:
        taken();
      case MoveOutcome::unsupported:
        withoutNoReplace_.insert(toDirectory.stamp().identity);
        break;
    }
  }

  switch (fromDirectory.link(from, toDirectory, to)) {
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
      return;
    case MoveOutcome::taken:
      taken();
    case MoveOutcome::unsupported:
      break;
  }

  if (toDirectory.status(to)) taken();
  fromDirectory.renameReplacing(from, toDirectory, to);
}

}  // namespace volra::files

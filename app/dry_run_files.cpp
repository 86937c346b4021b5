/*
 * Answers file requests from a map of planned names laid over the real files. Names are compared
 * as pairs of joined directories and last component, so each method reads its argument with
 * dos::readName first. renameFile adds the entries, and the searches and name comparisons weigh
 * them against the answers of real_. openLog must come before openTable for a clash of the two
 * names to be noticed. The flags of one record gather in record_ until the next table line or a
 * tally counts them.
 */
#include "app/dry_run_files.h"

#include <vector>

#include "dos/dos_name.h"
#include "text/run_stop.h"

namespace volra {
namespace {

[[noreturn]] void fail(const char* message) { throw RunFailure{message}; }

std::string joined(const std::vector<std::string>& directories) {
  std::string text;
  for (const std::string& directory : directories) text += directory + "\\";
  return text;
}

}  // namespace

SjisText DryRunFiles::findFile(const SjisText& pattern) {
  const SjisText found = real_.findFile(pattern);
  record_.searched = true;
  if (plan_.empty()) return found;

  const dos::DosPath path = dos::readName(pattern, dos::NameUse::search);
  const std::string directory = joined(path.directories);
  // For an exact name the plan's entry overrides the real match: true gives the name, false gives
  // an empty result.
  if (!path.file.empty() && !dos::hasWildcards(path.file)) {
    const auto planned = plan_.find(PlanKey{directory, path.file});
    if (planned == plan_.end()) return found;
    return planned->second ? SjisText(path.file) : SjisText();
  }
  // The smallest matching name, as the real search gives it, of the real
  // match (unless the plan moved it away) and the planned targets.
  std::string best;
  if (!found.empty()) {
    const auto planned = plan_.find(PlanKey{directory, found.bytes()});
    if (planned == plan_.end() || planned->second) best = found.bytes();
  }
  // With B.LZH as the real match and A.LZH planned, *.LZH gives A.LZH. An empty last component
  // lets every present name of the directory compete.
  for (const auto& [key, present] : plan_) {
    if (!present || key.first != directory) continue;
    if (!path.file.empty() && !dos::wildcardMatch(path.file, key.second)) continue;
    if (best.empty() || key.second < best) best = key.second;
  }
  return SjisText(best);
}

void DryRunFiles::renameFile(const SjisText& oldName, const SjisText& newName) {
  if (oldName.empty() || newName.empty()) fail("Bad file name");
  const dos::DosPath from = dos::readName(oldName, dos::NameUse::openOrRename);
  const dos::DosPath to = dos::readName(newName, dos::NameUse::openOrRename);
  const PlanKey source{joined(from.directories), from.file};
  const PlanKey target{joined(to.directories), to.file};
  if (from.file.empty() || findFile(oldName).empty()) fail("File not found");
  if (source == table_ || source == log_) fail("File already open");
  if (to.file.empty() || (!findFile(newName).empty() && !sameFile(oldName, newName))) fail("File already exists");
  // The source is cleared before the target is set, so a rename whose two names read to one key
  // leaves that name present.
  plan_[source] = false;
  plan_[target] = true;
  record_.renamed = true;
}

bool DryRunFiles::planned(const SjisText& name) const {
  const dos::DosPath path = dos::readName(name, dos::NameUse::search);
  return plan_.count(PlanKey{joined(path.directories), path.file}) != 0;
}

bool DryRunFiles::sameFile(const SjisText& a, const SjisText& b) {
  return !planned(a) && !planned(b) && real_.sameFile(a, b);
}

bool DryRunFiles::hasSecondName(const SjisText& name, const SjisText& nearby) {
  return !planned(name) && real_.hasSecondName(name, nearby);
}

void DryRunFiles::openLog(const SjisText& name) {
  const dos::DosPath path = dos::readName(name, dos::NameUse::openOrRename);
  log_ = PlanKey{joined(path.directories), path.file};
}

void DryRunFiles::logLine(const SjisText& line) {
  console_.writeLine(line);
  record_.logged = true;
}

TableEncoding DryRunFiles::openTable(const SjisText& name) {
  const TableEncoding encoding = real_.openTable(name);
  const dos::DosPath path = dos::readName(name, dos::NameUse::openOrRename);
  table_ = PlanKey{joined(path.directories), path.file};
  // A real run holds the error log open by now.
  if (table_ == log_) fail("File already open");
  tableOpened_ = true;
  // Searches made before the table was opened belong to no record and must not reach the tally.
  record_ = Record{};
  return encoding;
}

TableEncoding DryRunFiles::openHostTable(const std::string& hostPath) {
  const TableEncoding encoding = real_.openHostTable(hostPath);
  // An empty table_ equals no key, so renameFile refuses no source on the table's account.
  table_.reset();
  tableOpened_ = true;
  record_ = Record{};
  return encoding;
}

SjisText DryRunFiles::readTableLine() {
  settleRecord();
  return real_.readTableLine();
}

DryRunFiles::Tally DryRunFiles::tally() {
  settleRecord();
  return tally_;
}

// A rename is tested first because renameFile searches too, which sets searched as well. Clearing
// the flags keeps a second tally from counting the record twice.
void DryRunFiles::settleRecord() {
  // Without prompts only the missing files are logged; a job that searched
  // and did neither found its name held.
  if (record_.renamed) {
    ++tally_.renamed;
  } else if (record_.logged) {
    ++tally_.missing;
  } else if (record_.searched) {
    ++tally_.noFreeName;
  }
  record_ = Record{};
}

}  // namespace volra

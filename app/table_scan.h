#pragma once
// The main loop: reads the table file line by line, picks out the record
// lines, builds each record's download and recognised names, shows the
// record and runs its rename job; between lines ESC opens the quit dialogue.

#include <array>
#include <string_view>

#include "services/console_services.h"
#include "services/file_services.h"
#include "text/sjis_text.h"

namespace volra {

// The three modes, set at start-up from the command line and never changed.
struct Modes {
  bool nonStop = false;      // -N: rename without asking
  bool reverse = false;      // -R: turn recognised names back into download names
  bool mixtureMode = false;  // -M (and the default table): the LOG layout
  bool dryRun = false;       // --dry-run: keys only from a terminal, so that redirected input never ends the plan
};

// How far a scan got: the record lines whose rename job (if any) has
// finished.  Kept by the caller, so that it is known however the scan ends.
struct ScanProgress {
  int recordsDone = 0;
};

// The words of the current record line, as bytes of the scan's splitter.
// Words past the sixteenth are ignored.
using WordTable = std::array<std::string_view, 16>;

// True when the (upper-cased) line is a record line: it begins with "00" or
// "88" to "99" (or any two bytes found in the gate text from its third byte
// on, such as "|8"), byte 9 is " " or "-", and byte 12 is ":" or "-".
[[nodiscard]] bool passesLineGate(const SjisText& upperLine);

// Runs until the table file ends (or the quit dialogue or a failure ends the
// run).  The table file and the error log are open.  After every non-empty
// line the keys are polled and ESC opens the quit dialogue; in a dry run only
// keys typed at a terminal are polled for, so that a dry run on redirected
// input plans the whole table.  progress counts each record as it is done.
void tableScan(ConsoleServices& console, FileServices& files, const Modes& modes, ScanProgress& progress);
// The same, for callers that do not ask how far it got.
inline void tableScan(ConsoleServices& console, FileServices& files, const Modes& modes) {
  ScanProgress progress;
  tableScan(console, files, modes, progress);
}

}  // namespace volra

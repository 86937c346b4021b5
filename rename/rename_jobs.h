#pragma once
// The rename jobs: for one record, give the download file its recognised name
// (forward), or give a file carrying its recognised name back its download
// name (reverse), after a one-key confirmation or at once in non-stop mode.
//
// Each job decides from what it finds in the directory.  When the file
// system then refuses the rename because the directory changed meanwhile
// (RenameRefused: another program made the new name or took the file away,
// or the host holds the name in a case the DOS rules tell apart), the job
// decides the record afresh, as it would have had it looked just then: a
// new free name, with its "Find a same filename . " line and its prompt, or
// the log line of a missing file.

#include "services/console_services.h"
#include "services/file_services.h"
#include "text/sjis_text.h"

namespace volra {

enum class Confirmation { ask, nonStop };

struct JobContext {
  ConsoleServices& console;
  FileServices& files;
  Confirmation confirmation = Confirmation::ask;
};

// The error log's lines.
inline constexpr char kLogNoDownloadFile[] = "JOB1/No file : ";
inline constexpr char kLogNoRecognisedFile[] = "JOB2/No file : ";
inline constexpr char kLogDeclined[] = "No conv. : ";

// Logs "JOB1/No file : " + download when the download file is missing, then
// (even so) asks freeName for a free form of recognised, and renames the
// download file to it when the download file exists and the name is free.
// When one of the names freeName could give the download file (the
// recognised name, or one of BASE.000 to BASE.128) already stands for it, as
// a run stopped in the middle of a rename leaves it (a second name of the
// file, or a placeholder: FileServices::sameFile), that name is the target
// instead, without the search; the rename then finishes what was begun.
void ForwardJob(const JobContext& job, const SjisText& download, const SjisText& recognised);

// Logs "JOB2/No file : " + recognised, and does nothing else, when the name
// is that of a directory (such as "."); otherwise renames the file with the
// recognised name back to its download name, asked for as ForwardJob's
// renames are.  When the download name is taken and the file holding it has
// a second name among those ForwardJob could have given it (the recognised
// name, or one of BASE.000 to BASE.128), as a run stopped in the middle of a
// rename leaves it (a reverse one, or a forward one between its link and its
// unlink or at its placeholder), that name is renamed to the download name
// instead: only that name goes and the file is left under its download name.  Any other taken
// download name is skipped silently.  When no file has the recognised name
// and no second name went, logs "JOB2/No file : " + recognised.
void ReverseJob(const JobContext& job, const SjisText& download, const SjisText& recognised);

}  // namespace volra

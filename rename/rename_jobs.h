#pragma once
// The rename jobs: for one record, give the download file its recognised name
// (forward), or give a file carrying its recognised name back its download
// name (reverse), after a one-key confirmation or at once in non-stop mode.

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

// Logs "JOB2/No file : " + recognised when no file has the recognised name (or
// the name is that of a directory, such as "."); skips silently when the
// download name is taken by another file; otherwise renames the file back to
// its download name (finishing a rename stopped half-way, when the two names
// stand for one file).
void ReverseJob(const JobContext& job, const SjisText& download, const SjisText& recognised);

}  // namespace volra

#include "rename/rename_jobs.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "dos/dos_name.h"
#include "prompt/key_prompt.h"
#include "rename/free_name.h"

namespace volra {
namespace {

// Shift-JIS texts of the jobs' messages.
constexpr char kArrow[] = "\x81\xa8";  // →
constexpr char kNonStopLabel[] = "conv. : ";
constexpr char kRecognisedLabel[] = "\x94\x46\x8e\xaf\x96\xbc : ";  // 認識名 :
constexpr char kConvertLabel[] = "\x95\xcf\x8a\xb7   : ";           // 変換   :
constexpr char kDeclinedLabel[] =                                   // 変換しませんでした       :
    "\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd       : ";
constexpr char kRenamePrompt[] = "Rename ?( Y/N/ESC ) :Y";

// The parts one after another, as one text.
SjisText joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (const std::string_view part : parts) text.append(part);
  return SjisText(std::move(text));
}

// Asks (or, in non-stop mode, does not ask) and renames source to target.
// `recognised` is the name shown after the recognised-name label.
void confirmAndRename(const JobContext& job, const SjisText& recognised, const SjisText& source,
                      const SjisText& target) {
  ConsoleServices& console = job.console;
  console.setColour(Colour::yellow);
  if (job.confirmation == Confirmation::nonStop) {
    console.writeLine(joined({kNonStopLabel, source.view(), " ", kArrow, " ", target.view()}));
    console.beep();
    job.files.renameFile(source, target);
  } else {
    console.writeLine(joined({kRecognisedLabel, recognised.view()}));
    console.writeLine(joined({kConvertLabel, source.view(), " ", kArrow, " ", target.view()}));
    const SjisText key = KeyPrompt(console, kRenamePrompt);
    // Another program may have changed the directory during the wait.
    job.files.lookAgain();
    if (key == SjisText("Y")) {
      console.beep();
      job.files.renameFile(source, target);
    } else if (key == SjisText(std::string(1, kKeyEnter))) {
      console.writeLine("");
      job.files.renameFile(source, target);
    } else if (key == SjisText(std::string(1, kKeyEscape))) {
      console.setColour(Colour::white);
      QuitDialogue(console);
    } else {
      console.writeLine("");
      console.writeLine(kDeclinedLabel + source + kArrow + target);
      job.files.logLine(kLogDeclined + source + kArrow + target);
    }
  }
  console.setColour(Colour::white);
}

// Of the names the free-name search could give the download file (the
// recognised name and BASE.000 to BASE.128), the first that already stands
// for it (FileServices::sameFile), as a rename stopped half-way leaves it: a
// second name of the file, or a placeholder; or the empty text.
SjisText secondNameOf(FileServices& files, const SjisText& download, const SjisText& recognised) {
  const SjisText name = toUpper(recognised);
  // The numbered names lie in the recognised name's directory, unless a "."
  // byte in its directory part (a second byte) cuts it there; without a
  // separator byte all of them lie in the current directory.
  const std::string_view bytes = name.view();
  const bool oneDirectory = std::none_of(bytes.begin(), bytes.end(), [](char c) { return c == '\\' || c == '/'; });
  const bool linked =
      files.hasSecondName(download, name) || (!oneDirectory && files.hasSecondName(download, numberedName(name, 0)));
  // A placeholder was put at the name the search found free, so it lies at a
  // taken name before the first free one now: without a second name only
  // those are asked, and only where a placeholder can be.
  if (!linked && (!files.holdsFile(name) || !files.mayHoldPlaceholder(name))) return SjisText();  // nearly every file
  if (files.sameFile(download, name)) return name;
  for (int k = 0; k <= kLastNumber; ++k) {
    const SjisText candidate = numberedName(name, k);
    if (!linked && !files.holdsFile(candidate)) break;
    if (files.sameFile(download, candidate)) return candidate;
  }
  return SjisText();
}

// A record is decided afresh when the file system refuses its rename because
// the directory changed after it was looked at (RenameRefused); so many
// refusals in a row end the run with the last one's message.
constexpr int kMostDecisions = 2 * (kLastNumber + 1);

template <typename Decide>
void decideAfreshWhenRefused(Decide decide) {
  for (int decision = 1;; ++decision) {
    try {
      decide();
      return;
    } catch (const RenameRefused& refused) {
      if (decision == kMostDecisions) throw RunFailure{refused.message};
    }
  }
}

void forwardOnce(const JobContext& job, const SjisText& download, const SjisText& recognised) {
  FileServices& files = job.files;
  const bool present = !files.findFile(download).empty();
  if (!present) files.logLine(kLogNoDownloadFile + download);
  // A file already under one of its names is given that name, and no
  // numbered name because of a run that was stopped.
  const SjisText secondName = present ? secondNameOf(files, download, recognised) : SjisText();
  if (!secondName.empty()) {
    confirmAndRename(job, secondName, download, secondName);
    return;
  }
  const FreeName target = freeName(job.console, files, recognised);
  // The search only looks, so the download file is as present as before it.
  if (!present || target.taken) return;
  confirmAndRename(job, target.name, download, target.name);
}

void reverseOnce(const JobContext& job, const SjisText& download, const SjisText& recognised) {
  FileServices& files = job.files;
  if (dos::namesDirectory(recognised.view())) {
    files.logLine(kLogNoRecognisedFile + recognised);
    return;
  }
  const bool present = !files.findFile(recognised).empty();
  if (!files.findFile(download).empty()) {
    // A taken download name is skipped, unless the file holding it also has
    // this record's recognised name (a stopped reverse rename was removing
    // it, or a stopped forward rename giving it) or a numbered name (a
    // stopped forward rename in a clash was giving it): that name goes.
    const SjisText secondName = secondNameOf(files, download, recognised);
    if (!secondName.empty()) {
      const SjisText& source = secondName == toUpper(recognised) ? recognised : secondName;
      confirmAndRename(job, source, source, download);
      return;
    }
  } else if (present) {
    confirmAndRename(job, recognised, recognised, download);
    return;
  }
  if (!present) files.logLine(kLogNoRecognisedFile + recognised);
}

}  // namespace

void ForwardJob(const JobContext& job, const SjisText& download, const SjisText& recognised) {
  decideAfreshWhenRefused([&] { forwardOnce(job, download, recognised); });
}

void ReverseJob(const JobContext& job, const SjisText& download, const SjisText& recognised) {
  decideAfreshWhenRefused([&] { reverseOnce(job, download, recognised); });
}

}  // namespace volra

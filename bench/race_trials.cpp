// Races with real timing: another program changes the directory while
// `volra -N` runs, and this counts how often the run ends wrong.
//
//   volra_bench_race_trials VOLRA [TRIALS [FILE_SYSTEM...]]
//
// FILE_SYSTEM is ext4, tmpfs, bindfs or exfat (all four by default), each a
// scratch volume made and mounted here (tests/fs/volume.h: as root).  TRIALS
// defaults to 200, for each row and each delay.
//
// A trial: a table of one record and 2,000 to go, the first renamed first.
// This program, as the other program, watches the directory with inotify;
// when it sees volra's first rename finished it waits a delay (drawn from
// 50-200 µs, or 1 ms, by spinning on the clock) and then makes the row's
// change to "the next record": one volra has not touched yet, as the events
// queued so far tell (for the row of missing download files, the lines the
// error log holds), the first such or one a few records after it (kMostLead).
// volra runs on meanwhile.  Which came first,
// the change or volra's own step on that record, is told by the order of
// the two in the inotify queue (and, where the other program's change
// failed, by that: volra had taken the name or the file first; for a
// missing download file, by whether the error log holds its line just
// after the change).  When the
// change came first, the record must end as the row's expected column says;
// when volra came first ("late"), as it ends without a race, with the change
// made afterwards.  Every other record must end as it does without a race,
// and the run with exit code 0.  A trial that ends otherwise is wrong.
//
// The records whose files are there are the first 300 (the change always
// lands among them); the rest name download files that are missing, logged
// as such, so that setting up a trial stays cheap on FUSE.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fs/volume.h"
#include "tests/support/process.h"

namespace {

using namespace volra::testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRecordsToGo = 2000;
constexpr int kRecords = kRecordsToGo + 1;
constexpr int kWithFiles = 300;  // records 1 to 300 have their files
// The change is aimed at the first record volra has not touched yet, or at
// one up to `lead` records after it (drawn for each trial, the most set by
// the row): on tmpfs volra goes through three or four records while this
// program reads the events and makes its change, and some twenty of the
// records whose download files are missing, so that a record aimed at too
// closely has been touched already (late).
constexpr int kMostLead = 9;
constexpr int kMostLeadMissing = 59;
constexpr char kTable[] = "MIXTURE";
constexpr char kErrorLog[] = "VOLRA105.ERR";

// ---- The records' names ----------------------------------------------------------

// Record i (from 1) is 92/10/05 at 12:34:56 plus i - 1 seconds, named
// N000i.LZH.
int secondsOf(int i) { return 12 * 3600 + 34 * 60 + 56 + (i - 1); }

std::string downloadOf(int i) {
  const int t = secondsOf(i);
  char name[32];
  std::snprintf(name, sizeof name, "X2A05%02d%d.%d%02d", t / 3600, t / 60 % 60 / 10, t / 60 % 10, t % 60);
  return name;
}

std::string numbered(int i, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "N%04d.%s", i, extension);
  return name;
}
std::string targetOf(int i) { return numbered(i, "LZH"); }

std::string lower(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string tableOf() {
  std::string table;
  for (int i = 1; i <= kRecords; ++i) {
    const int t = secondsOf(i);
    char line[64];
    std::snprintf(line, sizeof line, "92/10/05 %02d:%02d:%02d RECV %s\r\n", t / 3600, t / 60 % 60, t % 60,
                  targetOf(i).c_str());
    table += line;
  }
  return table;
}

// The record a name belongs to (a download name or an N name, in any case),
// or nothing.
std::optional<int> recordOf(const std::string& name) {
  const std::string upper = [&] {
    std::string u = name;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }();
  int a = 0, b = 0, c = 0, d = 0, e = 0;
  char dot = 0;
  if (upper.size() == 12 && upper.starts_with("X2A05") &&
      std::sscanf(upper.c_str() + 5, "%2d%1d%c%1d%2d", &a, &b, &dot, &c, &d) == 5 && dot == '.') {
    const int i = a * 3600 + (b * 10 + c) * 60 + d - secondsOf(1) + 1;
    if (i >= 1 && i <= kRecords) return i;
  }
  if (upper.size() >= 6 && upper[0] == 'N' && upper[5] == '.' && std::sscanf(upper.c_str() + 1, "%4d", &e) == 1 &&
      e >= 1 && e <= kRecords) {
    return e;
  }
  return std::nullopt;
}

// ---- The rows ----------------------------------------------------------------------

// A directory's files: name -> contents.
using Files = std::map<std::string, std::string>;

std::string downloadContents(int i) { return "file " + std::to_string(i); }
constexpr char kOlder[] = "older";
constexpr char kOther[] = "other";

struct Change {
  enum class Act { create, remove, rename } act;
  std::string name;
  std::string contentsOrNewName;
};

struct Row {
  const char* name;
  bool reverse;
  bool targetsTaken;      // N000i.LZH is there for every record with files
  bool downloadsMissing;  // no download file but the first record's
  Change (*change)(int k);
  Files (*before)(int k);  // record k's files when the change came first
  bool logsWhenFirst;      // record k then logs a missing file
  int mostLead;
};

const Row kRows[] = {
    {"creates the next target", false, false, false,
     [](int k) {
       return Change{Change::Act::create, targetOf(k), kOther};
     },
     [](int k) {
       return Files{{numbered(k, "000"), downloadContents(k)}, {targetOf(k), kOther}};
     },
     false, kMostLead},
    {"creates the next target in lower case", false, false, false,
     [](int k) {
       return Change{Change::Act::create, lower(targetOf(k)), kOther};
     },
     [](int k) {
       return Files{{numbered(k, "000"), downloadContents(k)}, {lower(targetOf(k)), kOther}};
     },
     false, kMostLead},
    {"creates N.000 while N.LZH is there", false, true, false,
     [](int k) {
       return Change{Change::Act::create, numbered(k, "000"), kOther};
     },
     [](int k) {
       return Files{{targetOf(k), kOlder}, {numbered(k, "000"), kOther}, {numbered(k, "001"), downloadContents(k)}};
     },
     false, kMostLead},
    {"removes the next download file", false, false, false,
     [](int k) {
       return Change{Change::Act::remove, downloadOf(k), ""};
     },
     [](int) { return Files{}; }, true, kMostLead},
    {"creates the missing next download file", false, false, true,
     [](int k) {
       return Change{Change::Act::create, downloadOf(k), downloadContents(k)};
     },
     [](int k) {
       return Files{{targetOf(k), downloadContents(k)}};
     },
     false, kMostLeadMissing},
    {"removes N.LZH, which made the next record clash", false, true, false,
     [](int k) {
       return Change{Change::Act::remove, targetOf(k), ""};
     },
     [](int k) {
       return Files{{targetOf(k), downloadContents(k)}};
     },
     false, kMostLead},
    {"renames the next download file to lower case", false, false, false,
     [](int k) {
       return Change{Change::Act::rename, downloadOf(k), lower(downloadOf(k))};
     },
     [](int k) {
       return Files{{targetOf(k), downloadContents(k)}};
     },
     false, kMostLead},
    {"-R: creates the download name in lower case", true, false, false,
     [](int k) {
       return Change{Change::Act::create, lower(downloadOf(k)), kOther};
     },
     [](int k) {
       return Files{{targetOf(k), downloadContents(k)}, {lower(downloadOf(k)), kOther}};
     },
     false, kMostLead},
    {"-R: creates the download name", true, false, false,
     [](int k) {
       return Change{Change::Act::create, downloadOf(k), kOther};
     },
     [](int k) {
       return Files{{targetOf(k), downloadContents(k)}, {downloadOf(k), kOther}};
     },
     false, kMostLead},
    {"-R: removes N.LZH", true, false, false,
     [](int k) {
       return Change{Change::Act::remove, targetOf(k), ""};
     },
     [](int) { return Files{}; }, true, kMostLead},
};

// Record i's files before the run.
Files startOf(const Row& row, int i) {
  if (i > kWithFiles) return {};
  if (row.reverse) return {{targetOf(i), downloadContents(i)}};
  Files files;
  if (!row.downloadsMissing || i == 1) files[downloadOf(i)] = downloadContents(i);
  if (row.targetsTaken) files[targetOf(i)] = kOlder;
  return files;
}

// Record i's files after a run without a race, and whether it logs.
Files plainEndOf(const Row& row, int i, bool& logs) {
  Files files = startOf(row, i);
  logs = files.empty() || (!row.reverse && row.downloadsMissing && i != 1);
  if (logs) return files;
  if (row.reverse) return {{downloadOf(i), downloadContents(i)}};
  files.erase(downloadOf(i));
  files[row.targetsTaken ? numbered(i, "000") : targetOf(i)] = downloadContents(i);
  return files;
}

std::string logLineOf(const Row& row, int i) {
  return (row.reverse ? "JOB2/No file : " + targetOf(i) : "JOB1/No file : " + downloadOf(i)) + "\r\n";
}

// The change made to files, where it succeeded.
void apply(const Change& change, Files& files) {
  switch (change.act) {
    case Change::Act::create:
      files[change.name] = change.contentsOrNewName;
      break;
    case Change::Act::remove:
      files.erase(change.name);
      break;
    case Change::Act::rename:
      if (files.count(change.name) != 0) {
        files[change.contentsOrNewName] = files[change.name];
        files.erase(change.name);
      }
      break;
  }
}

// Makes the change with plain system calls; false when the host refused it.
bool make(const std::string& dir, const Change& change) {
  const std::string path = dir + "/" + change.name;
  switch (change.act) {
    case Change::Act::create: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) return false;
      const std::string& contents = change.contentsOrNewName;
      const bool written = ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
      ::close(fd);
      return written;
    }
    case Change::Act::remove:
      return ::unlink(path.c_str()) == 0;
    case Change::Act::rename:
      return ::rename(path.c_str(), (dir + "/" + change.contentsOrNewName).c_str()) == 0;
  }
  return false;
}

// ---- One trial ----------------------------------------------------------------------

struct Event {
  std::uint32_t mask;
  std::string name;
};

// The events queued on fd; waits up to timeoutMs for the first (0: none).
std::vector<Event> eventsOf(int fd, int timeoutMs) {
  std::vector<Event> events;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return events;
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return events;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      events.push_back({e->mask, e->len > 0 ? std::string(e->name) : std::string()});
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

constexpr std::uint32_t kGone = IN_DELETE | IN_MOVED_FROM;
constexpr std::uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

struct Trial {
  int k = 0;            // the record the change was aimed at
  bool late = false;    // volra's step on it came first
  bool beyond = false;  // the change came after the records with files
  std::string wrong;    // what ended wrong, or empty
};

std::string fileList(const Files& files, int k) {
  // Names and contents said by what they are for record k.
  std::string text;
  for (const auto& [name, contents] : files) {
    std::string what = name == downloadOf(k)          ? "X"
                       : name == lower(downloadOf(k)) ? "x"
                       : name.starts_with("N")        ? "N" + name.substr(5)
                                                      : "n" + name.substr(5);
    const std::string held = contents == downloadContents(k) ? "its file" : contents;
    text += (text.empty() ? "" : ", ") + what + "=" + held;
  }
  return "{" + text + "}";
}

Trial runTrial(const std::string& volra, const std::string& work, const Row& row, const std::string& table,
               std::chrono::nanoseconds delay, int lead) {
  fs::create_directory(work);
  std::ofstream(work + "/" + kTable, std::ios::binary) << table;
  for (int i = 1; i <= kWithFiles; ++i) {
    for (const auto& [name, contents] : startOf(row, i)) std::ofstream(work + "/" + name, std::ios::binary) << contents;
  }
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, work.c_str(), kWatched) < 0) throw std::runtime_error("no inotify");

  const int input = scratchFile(std::string(2 * kRecords, '\n'));
  const int output = scratchFile("");
  ChildSetup setup;
  setup.input = input;
  setup.output = output;
  setup.dir = work;
  std::vector<std::string> command{volra};
  if (row.reverse) command.push_back("-R");
  command.push_back("-N");
  const pid_t pid = startProcess(command, setup);
  ::close(input);

  // volra's first rename done: its old name gone.
  const std::string firstName = row.reverse ? targetOf(1) : downloadOf(1);
  std::set<int> touched;  // the records volra has begun on
  auto note = [&](const std::vector<Event>& events) {
    for (const Event& e : events) {
      if (const std::optional<int> i = recordOf(e.name)) touched.insert(*i);
    }
  };
  Clock::time_point seen{};
  for (bool done = false; !done;) {
    const std::vector<Event> events = eventsOf(watch, 10000);
    if (events.empty()) throw std::runtime_error("volra never renamed its first file");
    note(events);
    done = std::any_of(events.begin(), events.end(),
                       [&](const Event& e) { return (e.mask & kGone) != 0 && e.name == firstName; });
    seen = Clock::now();
  }
  while (Clock::now() - seen < delay) {
  }

  Trial trial;
  const std::string log = work + "/" + kErrorLog;
  struct stat logStatus {};
  if (row.downloadsMissing) {
    // Each record from the second logs a line of the same length.
    ::stat(log.c_str(), &logStatus);
    trial.k = 2 + static_cast<int>(logStatus.st_size / static_cast<off_t>(logLineOf(row, 2).size())) + lead;
  } else {
    note(eventsOf(watch, 0));
    trial.k = 2;
    while (touched.count(trial.k) != 0) ++trial.k;
    trial.k += lead;
  }
  const int k = trial.k;
  trial.beyond = k > (row.downloadsMissing ? kRecords : kWithFiles);
  const Change change = row.change(k);
  const bool made = !trial.beyond && make(work, change);
  if (!made) {
    trial.late = true;
  } else if (row.downloadsMissing) {
    // Logged already, just after the change: volra decided on it first (or
    // at the same time).
    std::ifstream in(log, std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(in)), {});
    trial.late = logged.find(logLineOf(row, k)) != std::string::npos;
  } else {
    // The change's own event; any of volra's for record k before it was first.
    const std::uint32_t own = change.act == Change::Act::create   ? IN_CREATE
                              : change.act == Change::Act::remove ? IN_DELETE
                                                                  : IN_MOVED_FROM;
    for (bool found = false; !found;) {
      const std::vector<Event> events = eventsOf(watch, 10000);
      if (events.empty()) throw std::runtime_error("the change's own event never came");
      for (const Event& e : events) {
        if (found) break;
        if ((e.mask & own) != 0 && e.name == change.name) {
          found = true;
        } else if (recordOf(e.name) == k) {
          trial.late = true;
        }
      }
    }
  }
  ::close(watch);
  const Ending ending = waitFor(pid);
  ::lseek(output, 0, SEEK_SET);
  const std::string shown = readAll(output);
  ::close(output);
  if (trial.beyond) return trial;

  // What must be there now.
  Files expected;
  std::string expectedLog;
  Files expectedK;
  for (int i = 1; i <= kRecords; ++i) {
    bool logs = false;
    Files files = plainEndOf(row, i, logs);
    if (i == k) {
      if (trial.late) {
        if (made) apply(change, files);
      } else {
        files = row.before(k);
        logs = row.logsWhenFirst;
      }
      expectedK = files;
    }
    if (logs) expectedLog += logLineOf(row, i);
    expected.insert(files.begin(), files.end());
  }

  Files actualK;
  std::set<std::string> actualNames;
  for (const auto& entry : fs::directory_iterator(work)) {
    const std::string name = entry.path().filename().string();
    if (name == kTable || name == kErrorLog) continue;
    actualNames.insert(name);
    if (recordOf(name) == k) {
      std::ifstream in(entry.path(), std::ios::binary);
      actualK[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  std::set<std::string> expectedNames;
  for (const auto& entry : expected) expectedNames.insert(entry.first);
  std::ifstream logIn(log, std::ios::binary);
  const std::string actualLog((std::istreambuf_iterator<char>(logIn)), {});

  std::string wrong;
  if (ending != Ending{false, 0}) {
    // With the last line it showed: the failure's message.
    std::string last = shown.substr(0, shown.find_last_not_of("\r\n") + 1);
    last = last.substr(last.find_last_of('\n') + 1);
    wrong += (ending.signalled ? "signal " : "exit ") + std::to_string(ending.code) + " (" + last + "); ";
  }
  if (actualK != expectedK) wrong += "record: " + fileList(actualK, k) + " for " + fileList(expectedK, k) + "; ";
  std::set<std::string> othersActual, othersExpected;
  for (const std::string& name : actualNames) {
    if (recordOf(name) != k) othersActual.insert(name);
  }
  for (const std::string& name : expectedNames) {
    if (recordOf(name) != k) othersExpected.insert(name);
  }
  if (othersActual != othersExpected) wrong += "other records' files differ; ";
  if (actualLog != expectedLog) wrong += "the error log differs; ";
  trial.wrong = wrong;
  return trial;
}

// ---- The table -------------------------------------------------------------------

struct Tally {
  int wrong = 0;
  int late = 0;
  int beyond = 0;
  std::vector<int> ks;  // the records aimed at
  int trials = 0;
  std::map<std::string, int> wrongEnds;
};

struct Delay {
  const char* name;
  std::chrono::nanoseconds low, high;
};
const Delay kDelays[] = {{"50-200 µs", std::chrono::microseconds(50), std::chrono::microseconds(200)},
                         {"1 ms", std::chrono::milliseconds(1), std::chrono::milliseconds(1)}};

struct FileSystem {
  const char* name;
  FsKind kind;
};
const FileSystem kFileSystems[] = {
    {"ext4", FsKind::ext4}, {"tmpfs", FsKind::tmpfs}, {"bindfs", FsKind::bindfs}, {"exfat", FsKind::exfat}};

std::string cell(Tally t) {
  int median = 0;
  if (!t.ks.empty()) {
    std::nth_element(t.ks.begin(), t.ks.begin() + static_cast<std::ptrdiff_t>(t.ks.size() / 2), t.ks.end());
    median = t.ks[t.ks.size() / 2];
  }
  char text[96];
  std::snprintf(text, sizeof text, "%3d wrong, %3d late, k %4d", t.wrong, t.late, median);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: volra_bench_race_trials VOLRA [TRIALS [ext4|tmpfs|bindfs|exfat...]]\n");
    return 2;
  }
  const std::string volra = fs::absolute(argv[1]).string();
  const int trials = argc > 2 ? std::atoi(argv[2]) : 200;
  std::vector<FileSystem> chosen;
  for (int a = 3; a < argc; ++a) {
    for (const FileSystem& f : kFileSystems) {
      if (std::string(argv[a]) == f.name) chosen.push_back(f);
    }
  }
  if (chosen.empty()) chosen.assign(std::begin(kFileSystems), std::end(kFileSystems));

  const std::string table = tableOf();
  std::mt19937 random(19921005);
  std::map<std::string, int> wrongByFs, trialsByFs;
  std::vector<std::string> skipped;
  for (const FileSystem& f : chosen) {
    std::string why;
    const std::unique_ptr<Volume> volume = Volume::make(f.kind, why);
    if (!volume) {
      skipped.push_back(std::string(f.name) + ": " + why);
      std::printf("%s: not tried: %s\n\n", f.name, why.c_str());
      continue;
    }
    std::printf("%s: %d trials a row and delay; %d records to go, files for the first %d\n", f.name, trials,
                kRecordsToGo, kWithFiles);
    std::printf("  %-48s %-34s %s\n", "row (the change aimed at record k)", kDelays[0].name, kDelays[1].name);
    std::fflush(stdout);
    int works = 0;
    std::vector<std::string> wrongLines;
    for (const Row& row : kRows) {
      Tally tallies[2];
      for (int d = 0; d < 2; ++d) {
        const Delay& delay = kDelays[d];
        std::uniform_int_distribution<long> draw(delay.low.count(), delay.high.count());
        for (int t = 0; t < trials; ++t) {
          const std::string work = volume->path() + "/WORK" + std::to_string(++works);
          const std::chrono::nanoseconds wait(draw(random));
          const Trial trial = runTrial(volra, work, row, table, wait, static_cast<int>(random() % (row.mostLead + 1)));
          std::error_code ignored;
          fs::remove_all(work, ignored);
          Tally& tally = tallies[d];
          ++tally.trials;
          tally.ks.push_back(trial.k);
          if (trial.beyond) ++tally.beyond;
          if (trial.late) ++tally.late;
          if (!trial.wrong.empty()) {
            ++tally.wrong;
            ++tally.wrongEnds[(trial.late ? "late: " : "") + trial.wrong];
          }
        }
        wrongByFs[f.name] += tallies[d].wrong;
        trialsByFs[f.name] += tallies[d].trials;
        for (const auto& [end, count] : tallies[d].wrongEnds) {
          wrongLines.push_back(std::string("    ") + row.name + ", " + delay.name + ": " + std::to_string(count) +
                               " x " + end);
        }
        if (tallies[d].beyond > 0) {
          wrongLines.push_back(std::string("    ") + row.name + ", " + delay.name + ": " +
                               std::to_string(tallies[d].beyond) + " trials not counted, the change came too late");
        }
      }
      std::printf("  %-48s %-34s %s\n", row.name, cell(tallies[0]).c_str(), cell(tallies[1]).c_str());
      std::fflush(stdout);
    }
    if (!wrongLines.empty()) {
      std::printf("  wrong ends (record k: what it held, for what it should have held), and trials not counted:\n");
    }
    for (const std::string& line : wrongLines) std::printf("%s\n", line.c_str());
    std::printf("\n");
  }

  std::printf("summary: wrong of all trials\n");
  for (const auto& [name, count] : trialsByFs) std::printf("  %-8s %5d of %5d\n", name.c_str(), wrongByFs[name], count);
  for (const std::string& s : skipped) std::printf("  not tried: %s\n", s.c_str());
  return 0;
}

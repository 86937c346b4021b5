#pragma once
// volra run under ptrace, for tests that need to know which system calls
// changed names and to stop a run at exactly such a call.
//
// The calls watched are the ones that add or remove a name (the rename,
// link and unlink families), fsync and the exclusive creates.  A run can be
// killed (SIGKILL) when it reaches the n-th name call, either before the call
// (nothing done) or just after it returned (done, nothing after it), and
// another program can act at the start of each name call.  It can also be paused just
// after the n-th name call returned, for the test to change the directory as
// another program would while the run stands still, and its standard input
// can come from a pipe that the test fills a key at a time, whenever the run
// is about to wait for one.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace volra::testing {

struct NameCall {
  std::string call;  // "renameat2", "linkat", "unlinkat", "renameat", ...
  int error = 0;     // the errno it returned, 0 for success
};

struct FlushCall {
  std::string path;                // what the descriptor named, as /proc shows it
  std::size_t afterNameCalls = 0;  // how many name calls came before it
};

enum class KillMoment { before, after };

struct KillPoint {
  std::size_t nameCall = 0;  // counted from 0
  KillMoment moment = KillMoment::before;
};

// After the name call nameCall (counted from 0) returned, whilePaused runs
// while the program stands still; the run goes on when it returns.
struct PausePoint {
  std::size_t nameCall = 0;
  std::function<void()> whilePaused;
};

// Where a run stands when it is about to wait for standard input.
struct InputWait {
  const std::string& shown;  // its standard output so far
  std::size_t nameCalls;     // how many name calls it has begun
};

// The bytes to give a run that waits for input (one key, say), or nothing
// to end its input.  It may change the directory before it returns, as
// another program would while the run waits.
using KeySource = std::function<std::optional<std::string>(const InputWait&)>;

// What a traced run does besides.
struct TraceHooks {
  // In the child, before it is traced and becomes volra (to leave root, say).
  std::function<void()> inChild;
  // At the start of each name call (its number, from 0), while volra waits:
  // what another program does at that moment.
  std::function<void(std::size_t nameCall)> atNameCall;
};

struct TraceOptions {
  std::string input;  // the whole of standard input, unless keys is given
  // When given, standard input is a pipe, and keys is asked for its bytes
  // whenever the run is about to wait on an empty pipe.
  KeySource keys;
  std::optional<KillPoint> killAt;
  std::optional<PausePoint> pauseAt;
  TraceHooks hooks;
};

struct TracedRun {
  std::vector<NameCall> nameCalls;  // the last one unfinished when killed before it
  std::vector<FlushCall> flushes;
  // For each file created only while its name was free (O_CREAT | O_EXCL:
  // the error log, a rename's placeholder), how many name calls came before.
  std::vector<std::size_t> exclusiveCreates;
  bool killed = false;
  int exitCode = -1;  // when it was not killed
  std::string output;
};

// Runs volra in dir with args and standard input from input, traced; with
// killAt, kills it there.  When the run never reaches that call it runs to
// its end and `killed` stays false.
TracedRun traceVolra(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                     std::optional<KillPoint> killAt = std::nullopt, const TraceHooks& hooks = {});
// The same, with the options: input or keys, a kill, a pause.
TracedRun traceVolra(const std::string& dir, const std::vector<std::string>& args, const TraceOptions& options);

}  // namespace volra::testing

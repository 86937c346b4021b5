/*
 * Plays the scripted input block by block and gathers whatever the console writes, ink changes
 * included, into strings that a test compares. Screen settings for restore and resume overwrite
 * the ones before. Failures are scripted too: a write count from which writing throws, and a stop
 * signal that is thrown when the console asks for it.
 */
#include "tests/support/fake_terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/support/host_cp932.h"
#include "text/run_stop.h"

namespace volra::testing {

const Cp932Converter& FakeTerminal::cp932() const { return hostCp932(); }

void FakeTerminal::write(std::string_view bytes) {
  ++writes;
  if (failFromWrite && writes >= *failFromWrite) throw OutputFailure{kFullDisk};
  written += bytes;
  transcript += bytes;
  transcript += '|';
}

void FakeTerminal::setInk(Ink ink) { transcript += ink == Ink::yellow ? "{yellow}" : "{normal}"; }

void FakeTerminal::setRestore(bool midLine, std::string_view look) {
  EXPECT_LE(look.size(), kMaxLookBytes);
  restoreMidLine = midLine;
  restoreLook = look;
  ++restoresSet;
}

void FakeTerminal::setResume(std::string_view bytes) {
  EXPECT_LE(bytes.size(), kMaxLookBytes);
  resume = bytes;
}

long FakeTerminal::read(char* into, std::size_t size, int timeoutMs) {
  readTimeouts.push_back(timeoutMs);
  // Runs before the input is looked at, so a block it adds can be what this same read returns.
  if (atRead) atRead(static_cast<int>(readTimeouts.size()));
  if (input.empty()) {
    if (inputEnds) return kEnd;
    if (timeoutMs == kForever) {
      ADD_FAILURE() << "a read waits for ever for input that never comes";
      return kEnd;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return kNothing;
  }
  if (input.front().empty()) {  // a wait woken early
    input.pop_front();
    return kNothing;
  }
  std::string& block = input.front();
  const std::size_t n = std::min(size, block.size());
  std::memcpy(into, block.data(), n);
  block.erase(0, n);
  // A used-up block must go, or the next read would take it for a wait woken early.
  if (block.empty()) input.pop_front();
  return static_cast<long>(n);
}

void FakeTerminal::stopIfRequested() {
  if (stop) throw RunStopped{*stop};
}

}  // namespace volra::testing

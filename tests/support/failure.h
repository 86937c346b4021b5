#pragma once
// How a call ended the run, for tests of the calls that may end it.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "text/run_stop.h"

namespace volra::testing {

inline constexpr char kNoFailure[] = "(no failure)";

// The message `call` ended the run with (RunFailure), or kNoFailure.
inline std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunFailure& failure) {
    return failure.message;
  }
  return kNoFailure;
}

// Expects `call` to end the run with "Illegal function call".
inline void expectIllegalFunctionCall(const std::function<void()>& call) {
  EXPECT_EQ(failureOf(call), "Illegal function call");
}

}  // namespace volra::testing

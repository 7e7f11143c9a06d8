#pragma once
// How a process ended by the fatal path looks to a death test: killed by SIGABRT on Linux,
// the fail-fast status 0xC0000409 on Windows.
#include <gtest/gtest.h>

#include <csignal>

namespace fatal_end {

inline auto predicate() {
#ifdef _WIN32
  return testing::ExitedWithCode(static_cast<int>(0xC0000409u));
#else
  return testing::KilledBySignal(SIGABRT);
#endif
}

}  // namespace fatal_end

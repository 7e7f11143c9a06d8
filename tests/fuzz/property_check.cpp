// What a fuzz target does when a property does not hold: says which, then aborts, so that
// libFuzzer keeps the input and the seed driver's test fails.
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.hpp"

namespace zintu_fuzz {

void property_failed(const char* what, std::string_view detail) {
  std::fprintf(stderr, "property failed: %s\n  %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

}  // namespace zintu_fuzz

// The fatal path: one report on standard error, then the platform ends the process at once.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/platform.hpp"
#include "umbra/fatal.hpp"

namespace umbra {

void fatal(std::string_view text, std::string_view description) {
  std::string report;
  report.reserve(text.size() + description.size() + 3);
  report.append(text).append(": ").append(description).push_back('\n');
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  process_platform().fail_fast();
  std::abort();  // not reached: the platform's exit does not return
}

}  // namespace umbra

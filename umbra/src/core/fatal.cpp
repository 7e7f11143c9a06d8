// The fatal path: one report, which the platform writes on standard error before it ends
// the process at once.
#include <cstdlib>
#include <string>

#include "core/platform.hpp"
#include "umbra/fatal.hpp"

namespace umbra {

void fatal(std::string_view text, std::string_view description) {
  std::string report;
  report.reserve(text.size() + description.size() + 3);
  report.append(text).append(": ").append(description).push_back('\n');
  process_platform().fatal_exit(report);
  std::abort();  // not reached: the platform's exit does not return
}

}  // namespace umbra

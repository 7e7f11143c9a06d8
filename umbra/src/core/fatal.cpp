// The fatal path: one report on standard error, then the process ends at once.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "umbra/fatal.hpp"

namespace umbra {

void fatal(std::string_view text, std::string_view description) {
  std::string report;
  report.reserve(text.size() + description.size() + 3);
  report.append(text).append(": ").append(description).push_back('\n');
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace umbra

/*
 * Declares a semantic version value with three numeric parts, pre-release and build identifier
 * lists, parsing from text, rendering back to text, and member-wise equality that also compares
 * build identifiers.
 */
#pragma once
// Semantic Versioning 2.0.0.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/error.hpp"

namespace umbra {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build metadata identifiers

  static Result<Version> parse(std::string_view text);
  std::string to_string() const;
  friend bool operator==(const Version&, const Version&) = default;
};

}  // namespace umbra

#pragma once
// Pattern strings: parsing into a part list, and generating from a part list the
// regular expression (ECMAScript syntax) with its group names, or the normalised
// pattern string.
#include <string>
#include <string_view>
#include <vector>

#include "umbra/error.hpp"

namespace umbra::urlpattern {

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type = PartType::fixed_text;
  std::string value;
  Modifier modifier = Modifier::none;
  std::string name;
  std::string prefix;
  std::string suffix;
};

// How a component's pattern behaves: its segment separator ("/" in paths, "." in
// hosts, none elsewhere), its automatic group prefix and case sensitivity.
struct PatternOptions {
  std::string delimiter;
  std::string prefix;
  bool ignore_case = false;
};

PatternOptions default_options();
PatternOptions hostname_options();
PatternOptions pathname_options();

// Validates and encodes a run of fixed text of a component.
using EncodingCallback = Result<std::string> (*)(std::string_view);

Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                               const PatternOptions& options,
                                               EncodingCallback encode);

struct RegexpAndNames {
  std::string regexp;  // ECMAScript syntax, anchored with ^ and $
  std::vector<std::string> names;
};
RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts,
                                         const PatternOptions& options);
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

std::string escape_regexp_string(std::string_view input);
std::string escape_pattern_string(std::string_view input);

}  // namespace umbra::urlpattern

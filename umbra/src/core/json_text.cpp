// The look at JSON text before it is parsed.
#include "core/json_text.hpp"

namespace umbra {

JsonTextProblem check_json_text(std::string_view text, std::size_t max_nesting) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') return JsonTextProblem::NulByte;
    if (in_string) {
      if (c == '\\') {
        // The escaped character is skipped, unless it is the NUL that must be refused.
        if (i + 1 < text.size() && text[i + 1] != '\0') ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > max_nesting) return JsonTextProblem::TooDeep;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return JsonTextProblem::None;
}

}  // namespace umbra

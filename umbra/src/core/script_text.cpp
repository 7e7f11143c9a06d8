// Filling the shell's own start-up scripts.
#include "core/script_text.hpp"

#include <nlohmann/json.hpp>

namespace umbra {

// Dumps without indentation and without forcing ASCII; the replace handler writes U+FFFD for
// invalid UTF-8 instead of throwing.
std::string js_string_literal(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void fill_script_placeholder(std::string& script, std::string_view placeholder,
                             std::string_view value) {
  if (placeholder.empty()) return;
  // The search resumes after the inserted value, so a value that contains the placeholder is not
  // replaced again.
  for (auto at = script.find(placeholder); at != std::string::npos;
       at = script.find(placeholder, at + value.size())) {
    script.replace(at, placeholder.size(), value);
  }
}

}  // namespace umbra

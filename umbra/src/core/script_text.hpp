#pragma once
// Filling the shell's own start-up scripts.
#include <string>
#include <string_view>

namespace umbra {

// `text` as a JavaScript string literal (a JSON string); bytes that are not UTF-8 become
// replacement characters.
std::string js_string_literal(std::string_view text);

// Replaces every `placeholder` in `script` with `value`; what `value` brings in is never
// taken for a placeholder.
void fill_script_placeholder(std::string& script, std::string_view placeholder,
                             std::string_view value);

}  // namespace umbra

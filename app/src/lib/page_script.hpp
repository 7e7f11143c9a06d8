#pragma once
// The script that window "main" runs at the start of every document. It acts only on the
// game site's pages: it publishes window.zintuClient, binds F11 to fullscreen and F5 and
// Ctrl+Shift+R to reload, and sends links and window.open calls that lead to other web
// sites to the default browser.
#include <string>
#include <string_view>

namespace zintu {

// The stored script; it holds the version placeholder exactly once.
extern const std::string_view PageScript;

// `text` with every occurrence of `placeholder` replaced by `value`, scanning left to
// right without overlap. An empty placeholder leaves the text as it is.
std::string fill_placeholder(std::string_view text, std::string_view placeholder,
                             std::string_view value);

// The page script as window "main" runs it: the version placeholder filled with "2.0.0".
std::string filled_page_script();

}  // namespace zintu

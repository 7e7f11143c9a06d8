/*
 * Holds the script that window "main" injects at the start of each document, and fills its version
 * placeholder before use. filled_page_script passes the stored text through fill_placeholder,
 * which builds a new string from the pieces between matches and the value put in their place. The
 * script acts only on the game site's origins and reaches the shell only through the page-side
 * invoke function.
 */
#include "src/lib/page_script.hpp"

#include "context/constants.hpp"

namespace zintu {

// Runs at the start of every document, before the page's own scripts. The shell's
// page-side call function is looked up anew at every call, never kept.
const std::string_view PageScript = R"js((function () {
  // Only the game site's own origins get the client object, the keys and the link rules.
  if (!/^https:\/\/(www\.)?zintu\.gg$/.test(location.origin)) return;
  var call = function (cmd, args) { return window.__UMBRA_INTERNALS__.invoke(cmd, args); };
  window.zintuClient = Object.freeze({
    version: "__VERSION__",
    platform: "win32",
    runtime: "umbra",
    vsync: false,
    displayHz: function () { return call("display_hz"); }
  });
  window.addEventListener("keydown", function (e) {
    if (e.key === "F11") {
      e.preventDefault();
      call("toggle_fullscreen");
    } else if (e.key === "F5" || (e.ctrlKey && e.shiftKey && String(e.key).toLowerCase() === "r")) {
      e.preventDefault();
      location.reload();
    }
  }, true);
  // An http(s) address on a host other than the game site's two is outside: its full text.
  var outside = function (href) {
    var u;
    try { u = new URL(href, location.href); } catch (err) { return null; }
    if (u.protocol !== "http:" && u.protocol !== "https:") return null;
    if (u.hostname === "zintu.gg" || u.hostname === "www.zintu.gg") return null;
    return u.href;
  };
  window.addEventListener("click", function (e) {
    var t = e.target, a = t && typeof t.closest === "function" ? t.closest("a[href]") : null;
    var url = a ? outside(a.href) : null;
    if (url === null) return;
    e.preventDefault();
    call("open_external", { url: url });
  }, true);
  var open = window.open.bind(window);
  window.open = function (url) {
    var out = outside(url);
    if (out === null) return open.apply(window, arguments);
    call("open_external", { url: out });
    return null;
  };
})();
)js";

std::string fill_placeholder(std::string_view text, std::string_view placeholder,
                             std::string_view value) {
  // With an empty placeholder, find would return the same position forever and `from` would never
  // advance, so the loop is skipped.
  if (placeholder.empty()) return std::string(text);
  std::string out;
  // A first guess at the size; the string still grows when the value is longer than the
  // placeholder.
  out.reserve(text.size());
  std::size_t from = 0;
  // Example: text "a{X}b{X}", placeholder "{X}", value "1": a match at 1 appends "a" and "1" and
  // moves `from` to 4; a match at 5 appends "b" and "1" and moves it to 8; then npos ends the
  // loop, giving "a1b1".
  for (auto at = text.find(placeholder); at != std::string_view::npos;
       at = text.find(placeholder, from)) {
    out.append(text, from, at - from);
    out.append(value);
    // The next search starts after the whole match, so matches never overlap: "aaa" with
    // placeholder "aa" gets one replacement.
    from = at + placeholder.size();
  }
  // The tail after the last match, or the whole text when nothing matched.
  out.append(text, from);
  return out;
}

// A new string is built on every call; PageScript itself stays as stored.
std::string filled_page_script() {
  return fill_placeholder(PageScript, kVersionPlaceholder, kVersion);
}

}  // namespace zintu

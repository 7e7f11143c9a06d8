#pragma once
// Telling a window's top-level navigations from the navigations inside its frames, with
// only what the engine reports to the UI process:
// - a navigation action names its target address but not the frame it is for;
// - a server redirect of the top-level document carries "Sec-Fetch-Dest: document"
//   ("iframe" inside a frame), known before the redirected request is sent; over plain
//   http there is no such header;
// - the browser's main resource (the top-level document's) names, as a redirect is
//   decided, the address that redirected;
// - the response of the top-level document is marked as the main frame's main resource;
// - a failed top-level load is reported as such.
// So the navigation hook is asked: for a redirect of the top-level document, before the
// redirected request is sent, first about the address that redirected and then about
// its target; for any other top-level navigation when its response arrives, before
// anything of it is shown, first about every address that led to it through redirects
// not known to be the top level's, then about its own; and for a top-level navigation
// that ends without a response (an address the engine cannot load, such as mailto:, or a
// host that cannot be reached) when it fails, in the same way. Each address is asked
// about at most once per top-level load; a refusal ends the asking. Frames are never
// asked, and the address a frame navigates to never is.
//
// What this means against asking before the navigation starts:
// - A top-level navigation is asked about when it redirects or when its response headers
//   arrive, so its first request has already been sent (with the method, body and
//   cookies a page could also send with fetch). A refused response is dropped before any
//   of it is shown and the current document stays; a refused address reaches the
//   default browser then, or once the load fails when the host cannot be reached.
// - A redirect without fetch metadata (plain http) may be a frame's; it proceeds, and
//   the addresses it passed through are asked about when the top-level response arrives.
// - Navigations that neither receive a response nor fail are not asked about: moves
//   within the same document (fragments, history.pushState), history steps served from
//   the page cache, and "about:" pages.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace umbra {

class NavigationTracker {
 public:
  // Asks the window's navigation hook (and the plugins); false refuses.
  using Ask = std::function<bool(const std::string& address)>;

  // A navigation action for some frame. For a redirect, `from` is the address the
  // top-level document's load is at ("" when not known). Answers false when it must be
  // refused now.
  bool action(const std::string& address, bool is_redirect, std::string_view fetch_dest,
              const std::string& from, const Ask& ask);
  // The top-level document has begun a new load.
  void main_load_started();
  // The top-level document's response has arrived. Answers false to refuse it.
  bool main_response(const std::string& address, const Ask& ask);
  // The top-level load failed. Answers true when the failure is a refusal of the hook's,
  // so that the current document stays as it is (no error page).
  bool main_load_failed(const std::string& address, bool cancelled, const Ask& ask);

 private:
  bool ask_once(const std::string& address, const Ask& ask);
  // Asks about the addresses that led to `address` through redirects not known to be the
  // top level's, earliest first, then about `address`.
  bool ask_with_path(const std::string& address, const Ask& ask);
  const bool* answer_for(const std::string& address) const;

  std::vector<std::pair<std::string, std::string>> redirects_;  // (from, to), not known to be the top's
  std::vector<std::pair<std::string, bool>> answers_;  // asked in this top-level load
  bool refused_ = false;
};

}  // namespace umbra

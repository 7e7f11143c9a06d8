#pragma once
// Telling a window's top-level navigations from the navigations inside its frames, with
// only what the engine reports to the UI process:
// - a navigation action names its target address but not the frame it is for;
// - a server redirect of the top-level document carries "Sec-Fetch-Dest: document"
//   ("iframe" inside a frame), known before the redirected request is sent;
// - the response of the top-level document is marked as the main frame's main resource;
// - a failed top-level load is reported as such.
// So the navigation hook is asked: for a redirect of the top-level document, before the
// redirected request is sent (and, first, for the address that redirected, if not asked
// yet); for any other top-level navigation when its response arrives, before anything of
// it is shown; and for a top-level navigation that ends without a response (an address
// the engine cannot load, such as mailto:, or a host that cannot be reached) when it fails.
// Each address is asked about at most once per top-level load. Frames are never asked.
//
// What this means against asking before the navigation starts:
// - A top-level navigation that is not a redirect is asked about when its response
//   headers arrive, so its request has already been sent (with the method, body and
//   cookies a page could also send with fetch). A refused response is dropped before any
//   of it is shown and the current document stays; a refused address reaches the
//   default browser once the response arrives, or once the load fails when the host
//   cannot be reached.
// - The address a top-level load began with is known only when exactly one navigation
//   action is outstanding as it begins (actions are outstanding until a frame's response
//   claims them, a top-level load begins, or the top-level document finishes loading).
//   When it is known and a redirect or a response shows another address, it is asked
//   about first; when it is not known, only the later addresses are asked about.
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

  // A navigation action for some frame. Answers false when it must be refused now.
  bool action(const std::string& address, bool is_redirect, std::string_view fetch_dest,
              const Ask& ask);
  // The top-level document has begun a new load.
  void main_load_started();
  // The top-level document and its frames have finished loading.
  void main_load_finished();
  // A frame's response has arrived: the action for its address was the frame's.
  void frame_response(const std::string& address);
  // The top-level document's response has arrived. Answers false to refuse it.
  bool main_response(const std::string& address, const Ask& ask);
  // The top-level load failed. Answers true when the failure is a refusal of the hook's,
  // so that the current document stays as it is (no error page).
  bool main_load_failed(const std::string& address, bool cancelled, const Ask& ask);

 private:
  bool ask_once(const std::string& address, const Ask& ask);
  // Asks about the address the top-level load began with, when known, before `address`.
  bool ask_with_first(const std::string& address, const Ask& ask);
  const bool* answer_for(const std::string& address) const;

  std::vector<std::string> outstanding_;  // navigation actions not yet claimed
  std::string provisional_;  // the address the top-level load began with, or "" when unsure
  std::vector<std::pair<std::string, bool>> answers_;  // asked in this top-level load
  bool refused_ = false;
};

}  // namespace umbra

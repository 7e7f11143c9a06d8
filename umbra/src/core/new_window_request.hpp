#pragma once
// Telling a link followed into a window of its own from one followed in place. The engine
// reports both as ordinary navigations of the frame that holds the link.

namespace umbra {

// How a navigation was set off, in the engine-neutral terms the rule needs.
struct NavigationTrigger {
  bool link_clicked = false;  // a link followed (not a form, a script, a reload, history)
  unsigned button = 0;        // 0: no mouse button (keys); 1 primary, 2 middle, 3 secondary
  bool ctrl = false;
  bool shift = false;
};

// A link followed with the middle button, or with Ctrl or Shift held (by mouse or by key),
// asks for a new window, as in any browser. Such a request opens nothing: it is not
// followed in place either.
bool is_new_window_request(const NavigationTrigger& trigger);

}  // namespace umbra

// Which followed links ask for a new window.
#include "core/new_window_request.hpp"

namespace umbra {

bool is_new_window_request(const NavigationTrigger& trigger) {
  if (!trigger.link_clicked) return false;
  return trigger.button == 2 || trigger.ctrl || trigger.shift;
}

}  // namespace umbra

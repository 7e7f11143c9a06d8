#pragma once
// The shell's scripts and message channel in a window's content manager: the page
// bridge in the shell's own script world with its message channel, and the page-side
// call surface in the page's world.
#include <webkit2/webkit2.h>

#include <memory>

#include "core/app_state.hpp"

namespace umbra::gtk {

// Adds the bridge, its channel and the surface to `manager`, ahead of any other script.
// A message on the channel is checked and answered on the road of a POST to the call
// endpoint; the calling window is the one whose browser uses `manager`.
void install_page_bridge(WebKitUserContentManager* manager, const std::weak_ptr<AppState>& state);

}  // namespace umbra::gtk

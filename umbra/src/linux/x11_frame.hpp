#pragma once
// Where the window manager's frame around a toplevel stands, read from the X server.
#include <gdk/gdk.h>

#include <optional>

namespace umbra::gtk {

struct FrameOrigin {
  int x = 0;  // device pixels, root-window coordinates
  int y = 0;
};

// The outer top-left corner of the frame that holds the toplevel `native` (the toplevel
// itself when no window manager has reparented it), taken from the frame window's own
// geometry in a single request. Nothing when the display is not X11 or the window is
// gone.
//
// GDK's own answer (gdk_window_get_root_origin) is the client's place less the frame
// extents the window manager announces, two values it changes at different moments: read
// while the window manager is re-framing a window (a maximize takes the border away), it
// gives places where the frame never stood.
std::optional<FrameOrigin> x11_frame_origin(GdkWindow* native);

}  // namespace umbra::gtk

#pragma once
// The monitor a window is on, from what GDK already knows: no round trip to the display
// server.
#include <gtk/gtk.h>

namespace umbra::gtk {

// The monitor with the largest share of the toplevel `window` (ties: the first), else the
// one at the window's centre; nullptr when there is none. The window's place and size
// are the ones GDK keeps from the last configure event (root coordinates for a
// toplevel), and the monitors' geometry is GDK's own: GDK's
// gdk_display_get_monitor_at_window asks the X server for both on every call, two
// synchronous round trips that a page calling displayHz() pays each time.
GdkMonitor* monitor_at_window(GdkDisplay* display, GdkWindow* window);

}  // namespace umbra::gtk

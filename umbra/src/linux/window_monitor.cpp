/*
 * Picks the monitor that shares the most area with the window's last known rectangle, falling back
 * to the monitor at the window's centre.
 */
#include "linux/window_monitor.hpp"

namespace umbra::gtk {

GdkMonitor* monitor_at_window(GdkDisplay* display, GdkWindow* window) {
  GdkRectangle area{};
  gdk_window_get_position(window, &area.x, &area.y);
  area.width = gdk_window_get_width(window);
  area.height = gdk_window_get_height(window);
  GdkMonitor* best = nullptr;
  long best_overlap = 0;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    GdkRectangle shared;
    if (!gdk_rectangle_intersect(&area, &geometry, &shared)) continue;
    // The product is taken in long rather than int, so on 64-bit Linux a 50000 by 50000 overlap
    // does not overflow.
    const long overlap = static_cast<long>(shared.width) * shared.height;
    if (overlap > best_overlap) {
      best_overlap = overlap;
      best = monitor;
    }
  }
  if (best) return best;
  // Reached when no monitor intersects the window; for example, a window at x=100 with width 800
  // is probed at x=500.
  return gdk_display_get_monitor_at_point(display, area.x + area.width / 2, area.y + area.height / 2);
}

}  // namespace umbra::gtk

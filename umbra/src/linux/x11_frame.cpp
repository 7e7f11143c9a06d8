// The frame's place, from the X server's tree of windows.
#include "linux/x11_frame.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <memory>

namespace umbra::gtk {
namespace {

struct XFreeDeleter {
  void operator()(::Window* children) const {
    if (children) XFree(children);
  }
};

// Holds GDK's X error trap for as long as it lives: a window that goes away between two
// requests gives an error to be dropped, not an end of the process.
class ErrorTrap {
 public:
  explicit ErrorTrap(GdkDisplay* display) : display_(display) {
    gdk_x11_display_error_trap_push(display_);
  }
  ~ErrorTrap() {
    if (!popped_) gdk_x11_display_error_trap_pop_ignored(display_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Whether any request made under the trap failed.
  bool failed() {
    popped_ = true;
    return gdk_x11_display_error_trap_pop(display_) != 0;
  }

 private:
  GdkDisplay* display_;
  bool popped_ = false;
};

}  // namespace

std::optional<FrameOrigin> x11_frame_origin(GdkWindow* native) {
  if (!native || !GDK_IS_X11_WINDOW(native)) return std::nullopt;
  GdkDisplay* display = gdk_window_get_display(native);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  ErrorTrap trap(display);
  // Up from the toplevel to the root's child: the window manager's frame, or the
  // toplevel itself when it has none.
  ::Window window = GDK_WINDOW_XID(native);
  for (int depth = 0; depth < 64; ++depth) {
    ::Window root = 0, parent = 0;
    ::Window* raw_children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(xdisplay, window, &root, &parent, &raw_children, &count)) return std::nullopt;
    const std::unique_ptr<::Window, XFreeDeleter> children(raw_children);
    if (parent == 0 || parent == root) break;
    window = parent;
  }
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, bits = 0;
  const bool read = XGetGeometry(xdisplay, window, &root, &x, &y, &width, &height, &border, &bits);
  if (trap.failed() || !read) return std::nullopt;
  // A child of the root: its place is already in root coordinates, at its border's corner.
  return FrameOrigin{x, y};
}

}  // namespace umbra::gtk

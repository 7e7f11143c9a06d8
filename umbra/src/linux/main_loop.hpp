#pragma once
// The GLib main loop of the UI thread, with the application's first turn ahead of every
// other event.
#include <glib.h>

#include <functional>

#include "linux/gobject_ptr.hpp"

namespace umbra::gtk {

class MainLoop {
 public:
  MainLoop();  // on the default main context
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // Runs the loop; `first_turn` runs once, before any other source. Returns after quit().
  // A first turn that has not run by then is dropped with its source: nothing is left on
  // the context that could run it later.
  void run(std::function<void()> first_turn);
  // Makes run() return once the current event is done; before run(), makes run() return
  // at once.
  void quit();

 private:
  GMainLoopPtr loop_;
  bool quit_early_ = false;
};

}  // namespace umbra::gtk

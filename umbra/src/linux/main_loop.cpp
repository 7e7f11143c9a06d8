// The UI thread's main loop.
#include "linux/main_loop.hpp"

#include <memory>
#include <utility>

namespace umbra::gtk {

MainLoop::MainLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {}

void MainLoop::run(std::function<void()> first_turn) {
  if (quit_early_) return;
  using Body = std::function<void()>;
  // The source owns the body; the loop keeps the source until it has run or run() ends.
  GSourcePtr source(g_idle_source_new());
  g_source_set_priority(source.get(), G_PRIORITY_HIGH);
  auto body = std::make_unique<Body>(std::move(first_turn));
  g_source_set_callback(
      source.get(),
      [](gpointer data) -> gboolean {
        (*static_cast<Body*>(data))();
        return G_SOURCE_REMOVE;
      },
      body.release(), [](gpointer data) { std::unique_ptr<Body>(static_cast<Body*>(data)); });
  g_source_attach(source.get(), nullptr);
  g_main_loop_run(loop_.get());
  // Whether it ran or not, the first turn is over: a source destroyed already is left as is.
  g_source_destroy(source.get());
}

void MainLoop::quit() {
  if (g_main_loop_is_running(loop_.get())) {
    g_main_loop_quit(loop_.get());
  } else {
    quit_early_ = true;
  }
}

}  // namespace umbra::gtk

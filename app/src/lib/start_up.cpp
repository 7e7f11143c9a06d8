#include "src/lib/start_up.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "context/app_context.hpp"
#include "context/constants.hpp"
#include "context/embedded_assets.hpp"
#include "src/lib/focus_existing_window.hpp"
#include "src/lib/host_commands.hpp"
#include "src/lib/main_window.hpp"
#include "umbra/app.hpp"
#include "umbra/fatal.hpp"
#include "umbra/plugins/opener.hpp"
#include "umbra/plugins/single_instance.hpp"
#include "umbra/plugins/window_state.hpp"
#include "umbra/thread.hpp"

namespace zintu {

umbra::AppContext build_context_on_thread(umbra::EmbeddedAssets assets) {
  // The slot is shared by both threads; the join orders the thread's write before our read.
  auto slot = std::make_shared<std::optional<umbra::AppContext>>();
  auto thread = umbra::Thread::spawn(std::string(kContextThreadName), kContextThreadStack,
                                     [slot, assets] { slot->emplace(build_app_context(assets)); });
  if (!thread) umbra::fatal(kThreadFailure, thread.error().message);
  thread->join();
  // build_app_context either fills the slot or ends the process.
  if (!*slot) umbra::fatal(kContextFailure, "the context thread gave back no context");
  return std::move(**slot);
}

void run_client() {
  int exit_code = 0;
  {
    umbra::Builder builder;
    // Plugins, in the order they are initialised. The single-instance hand-over (with
    // focus_existing_window as its callback) and the window-state store come first, in
    // that order; the opener follows them.
    builder.plugin(umbra::single_instance::init(focus_existing_window));
    // Its defaults: every state kind, the file ".window-state.json", no window left out.
    builder.plugin(umbra::window_state::init());
    builder.plugin(umbra::opener::init());
    builder.invoke_handler(handle_command);
    builder.setup(setup_main_window);

    umbra::AppContext context = build_context_on_thread(embedded_assets());

    auto app = std::move(builder).build(std::move(context));
    if (!app) umbra::fatal(kRunFailure, app.error().message);
    exit_code = app->run();
  }
  std::exit(exit_code);
}

void main_entry() { run_client(); }

}  // namespace zintu

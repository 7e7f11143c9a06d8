// The application builder: plugins in the order added, the command dispatcher and the
// setup hook. The constructor (which draws the call key from the system's random source)
// and `Builder::build` live with the platform's backend, which it starts.
#include <utility>

#include "core/app_state.hpp"
#include "umbra/app.hpp"

namespace umbra {

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) & {
  if (plugin) plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(CommandDispatcher dispatcher) & {
  if (dispatcher) dispatcher_ = std::move(dispatcher);
  return *this;
}

Builder& Builder::setup(SetupHook hook) & {
  if (hook) setup_ = std::move(hook);
  return *this;
}

Result<App> build_app(std::vector<std::unique_ptr<Plugin>> plugins, CommandDispatcher dispatcher,
                      SetupHook setup, AppContext context, std::unique_ptr<Backend> backend) {
  if (!backend) return fail("no backend for this platform");
  auto state = std::make_shared<AppState>();
  state->context = std::move(context);
  state->dispatcher = std::move(dispatcher);
  state->setup = std::move(setup);
  state->backend = std::move(backend);
  // The check works on its own copy of the grant; the context keeps the one it was built with.
  // Only the backend knows which origin is its own.
  state->access =
      std::make_unique<AccessControl>(state->context.grant, state->backend->local_origin());
  if (auto started = state->backend->start(); !started) return std::unexpected(started.error());

  // Plugins are filed before any of them is initialised, so that one plugin's set-up
  // can already find the others by name.
  state->plugins = std::move(plugins);
  AppHandle handle(state);
  for (auto& plugin : state->plugins) {
    const auto found = state->context.config.plugin_configs.find(std::string(plugin->name()));
    const nlohmann::json config =
        found == state->context.config.plugin_configs.end() ? nlohmann::json() : found->second;
    if (auto ready = plugin->setup(handle, config); !ready) {
      return fail("plugin " + std::string(plugin->name()) + ": " + ready.error().message);
    }
  }
  return App(state);
}

}  // namespace umbra

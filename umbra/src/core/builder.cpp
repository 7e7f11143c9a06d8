// The application builder: plugins in the order added, the command dispatcher and the
// setup hook, on this program's platform.
#include <utility>

#include "core/app_state.hpp"
#include "core/call_key.hpp"
#include "core/platform.hpp"
#include "umbra/app.hpp"

namespace umbra {

Builder::Builder()
    : dispatcher_([](CommandCall&) { return false; }),
      setup_([](App&) -> Result<void> { return {}; }),
      platform_(make_platform()),
      call_key_(platform_ ? draw_call_key(*platform_) : fail("no platform for this program")) {}

Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Result<App> Builder::build(AppContext context) && {
  if (!call_key_) return std::unexpected(call_key_.error());
  // Every window's page-side call carries the key.
  return build_app(std::move(plugins_), std::move(dispatcher_), std::move(setup_),
                   std::move(context), std::move(platform_), std::move(*call_key_));
}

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
                      SetupHook setup, AppContext context, std::unique_ptr<Platform> platform,
                      std::string call_key) {
  if (!platform) return fail("no platform for this application");
  auto state = std::make_shared<AppState>();
  state->context = std::move(context);
  state->dispatcher = std::move(dispatcher);
  state->setup = std::move(setup);
  state->platform = std::move(platform);
  state->call_key = std::move(call_key);
  // The check works on its own copy of the grant; the context keeps the one it was built with.
  // Only the platform knows which origin is its own.
  state->access =
      std::make_unique<AccessControl>(state->context.grant, state->platform->local_origin());
  if (auto started = state->platform->start(); !started) return std::unexpected(started.error());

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

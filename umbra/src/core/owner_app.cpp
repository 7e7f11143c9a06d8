// The shell's "app" commands: what the application is, read from the context.
#include <string_view>

#include "core/command_dispatch.hpp"
#include "umbra/names.hpp"

namespace umbra {

bool run_app_owner(CommandCall& call, std::string_view command) {
  if (!state_of(call.app)) {
    call.reject("the application is not running");
    return true;
  }
  const AppContext& context = call.app.context();
  if (command == "name") {
    call.resolve(context.product.name);
  } else if (command == "version") {
    call.resolve(context.product.version.to_string());
  } else if (command == "identifier") {
    call.resolve(context.config.identifier);
  } else if (command == "umbra_version") {
    call.resolve(std::string(kShellVersion));
  } else if (command == "bundle_type") {
    call.resolve(nullptr);  // not run from an installer bundle that the shell knows of
  } else if (command == "supports_multiple_windows") {
    call.resolve(true);
  } else if (command == "register_listener" || command == "remove_listener") {
    // Application events are not delivered to pages by this shell.
    call.reject("app events are not available in this shell");
  } else {
    return false;
  }
  return true;
}

}  // namespace umbra

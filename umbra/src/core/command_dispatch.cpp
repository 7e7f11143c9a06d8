// From an admitted request to the command's answer.
#include "core/command_dispatch.hpp"

#include <array>
#include <exception>
#include <optional>
#include <utility>

#include "core/call_endpoint.hpp"
#include "umbra/access_check.hpp"
#include "umbra/acl.hpp"

namespace umbra {
namespace {

struct OwnerEntry {
  std::string_view name;
  CommandOwner run;
};
// The owners this shell builds. The others of the grant's vocabulary (event, image,
// menu, path, resources, tray) are not registered: their calls are answered
// "plugin {} not found".
constexpr std::array<OwnerEntry, 3> kOwners = {
    {{"app", run_app_owner}, {"webview", run_webview_owner}, {"window", run_window_owner}}};

// The owner and the command a "plugin:<owner>|<command>" name calls (a name without the
// bar is all owner, with no command); nothing for a name of the program's own.
struct PluginCommand {
  std::string_view owner;
  std::string_view command;
};
std::optional<PluginCommand> plugin_command(std::string_view name) {
  if (!name.starts_with(kPluginCommandPrefix)) return std::nullopt;
  const std::string_view rest = name.substr(kPluginCommandPrefix.size());
  const auto bar = rest.find('|');
  return PluginCommand{rest.substr(0, bar),
                       bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1)};
}

}  // namespace

CommandOwner find_command_owner(std::string_view owner) {
  for (const OwnerEntry& entry : kOwners) {
    if (entry.name == owner) return entry.run;
  }
  return nullptr;
}

void dispatch_call(const CommandDispatcher& dispatcher, CommandCall& call) {
  bool taken = false;
  if (const auto plugin = plugin_command(call.command)) {
    const CommandOwner run = find_command_owner(plugin->owner);
    if (!run) {
      call.reject(plugin_not_found_text(plugin->owner));
      return;
    }
    taken = run(call, plugin->command);
  } else if (dispatcher) {
    taken = dispatcher(call);
  }
  if (!taken) call.reject(command_not_found_text(call.command));
}

void run_call(const std::shared_ptr<AppState>& shared, Window* window, CallInput input,
              CallResponder responder) {
  AppState& state = *shared;
  const std::string label = window ? window->label() : std::string();
  if (!state.access) {
    responder.answer(std::unexpected(refusal_text(input.command)));
    return;
  }
  auto grants = state.access->check(input.command, std::string_view(input.origin), label, label);
  if (!grants) {
    responder.answer(std::unexpected(std::move(grants.error().message)));
    return;
  }

  // A call of an owner this shell does not build is answered before its arguments are
  // read: the shell's channel-data fetch passes the access check from any page, so
  // otherwise any frame could have its arguments read and parsed.
  if (const auto plugin = plugin_command(input.command); plugin && !find_command_owner(plugin->owner)) {
    responder.answer(std::unexpected(plugin_not_found_text(plugin->owner)));
    return;
  }

  auto body = input.read_body ? input.read_body() : Result<std::vector<std::uint8_t>>{};
  if (!body) {
    responder.answer(std::unexpected("cannot read the arguments of command " + input.command +
                                     ": " + body.error().message));
    return;
  }
  auto payload = read_call_payload(input.content_type, std::move(*body));
  if (!payload) {
    responder.answer(std::unexpected("invalid arguments for command " + input.command + ": " +
                                     payload.error().message));
    return;
  }

  CommandCall call(std::move(input.command), std::move(*payload), AppHandle(shared),
                   window, std::move(responder));
  call.grants = std::move(*grants);
  // The program's dispatcher and the owners run on this thread, to their end; whatever
  // they throw stays here and becomes the call's answer.
  try {
    dispatch_call(state.dispatcher, call);
  } catch (const std::exception& error) {
    call.reject("command " + call.command + " failed: " + error.what());
  } catch (...) {
    call.reject("command " + call.command + " failed");
  }
}

}  // namespace umbra

#pragma once
// The four host commands that the game site's pages call: the command dispatcher that
// start-up hands to the shell.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "src/lib/navigation_policy.hpp"
#include "umbra/command.hpp"

namespace zintu {

enum class HostCommand { ClientInfo, DisplayHz, OpenExternal, ToggleFullscreen };

// The command a name calls: the whole name compared byte for byte, its length picking
// the only candidate. Anything else: none.
std::optional<HostCommand> find_host_command(std::string_view name);

// The reply of client_info, and the text it is sent as:
// {"runtime":"umbra","version":"2.0.0"}, compact.
nlohmann::json client_info();
std::string client_info_text();

// Runs `call` when it names one of the four commands and answers it before returning
// (true); declines any other name without answering it (false). Web addresses go to
// `open`; its outcome is ignored.
bool run_host_command(umbra::CommandCall& call, const OpenInBrowser& open);

// The dispatcher itself: addresses go to the opener reached through the call's handle.
bool handle_command(umbra::CommandCall& call);

}  // namespace zintu

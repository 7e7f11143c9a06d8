#pragma once
// The shell's page-side script, injected into every frame before the program's own
// start-up scripts. It defines `window.__UMBRA_INTERNALS__`, frozen and fixed on the
// window, whose `invoke(cmd, args)` sends a call to the call endpoint and answers a
// promise: resolved with the reply's JSON value, rejected with the rejection text.
// There is no second road for calls: the engine's script message channel cannot tell the
// shell which frame sent a message, so a call that cannot reach the endpoint rejects.
#include <string>
#include <string_view>

namespace umbra {

inline constexpr std::string_view kInternalsObject = "__UMBRA_INTERNALS__";

// The script with the run's call key in it.
std::string page_internals_script(std::string_view call_key);

}  // namespace umbra

#pragma once
// The page bridge: the shell's half of a page call, injected into every frame in the
// shell's own script world. Page scripts cannot reach that world's globals, so the call
// key, the fetch that carries it and the caller's origin (the world's own `self.origin`)
// stay out of every page's hands, whatever the page did to its own globals or to a child
// frame's.
//
// The bridge takes calls from the page surface (core/page_internals.hpp) and sends each
// one to the call endpoint as a POST. Once such a request has failed in a document (a
// content-security policy that forbids the endpoint, or the endpoint's gate refusing it),
// that document uses the message channel instead, starting with the call that failed: a
// request that fails never ran a command, since the endpoint answers every request it
// admits with a readable response. The message channel is a script message handler with
// reply registered in the bridge's world only, so no page script can post to it.
#include <string>
#include <string_view>

namespace umbra {

// The name of the shell's script world and of the message channel in it.
inline constexpr std::string_view kBridgeWorld = "umbra-bridge";
inline constexpr std::string_view kBridgeChannel = "umbraCall";

// The bridge's script with the run's call key in it.
std::string page_bridge_script(std::string_view call_key);

}  // namespace umbra

#pragma once
// One call from a page, from the endpoint's gate to its answer: the access check, the
// arguments, and the command's owner (the program's dispatcher or one of the shell's
// own owners).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state.hpp"  // beside this header: tests include it by its path
#include "umbra/command.hpp"

namespace umbra {

// Reads the request's body; asked only once the access check has admitted the call.
using BodyReader = std::function<Result<std::vector<std::uint8_t>>()>;

struct CallInput {
  std::string command;       // as called
  std::string origin;        // the request's Origin header: the calling page's URL
  std::string content_type;  // of the body
  BodyReader read_body;
};

// Runs one call that passed the endpoint's gate. `window` holds the calling browser
// (nullptr when none does). The access check decides with the context's grant, the
// Origin as the page's URL, and the window's label as both the browser's and the
// window's label; a refused call is answered "Command {} not allowed by ACL" and its
// arguments are never read. The call is answered through `responder` exactly once,
// whatever the command does, and no exception leaves.
void run_call(const std::shared_ptr<AppState>& state, Window* window, CallInput input,
              CallResponder responder);

// Hands an admitted call to its owner: a name without "plugin:" to `dispatcher`, a
// "plugin:<owner>|<command>" name to the shell's owner of that name. A name nobody takes
// is answered "Command {} not found"; an owner that is not registered "plugin {} not
// found". The answer is sent before this returns, unless an owner kept the call.
void dispatch_call(const CommandDispatcher& dispatcher, CommandCall& call);

// The shell's own command owners. Each answers true when it knows the command (and has
// answered the call).
using CommandOwner = bool (*)(CommandCall& call, std::string_view command);
CommandOwner find_command_owner(std::string_view owner);
bool run_app_owner(CommandCall& call, std::string_view command);
bool run_webview_owner(CommandCall& call, std::string_view command);
bool run_window_owner(CommandCall& call, std::string_view command);

}  // namespace umbra

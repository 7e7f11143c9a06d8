// The command call: its reply channel, its argument readers and its rejection texts.
#include <utility>

#include "umbra/command.hpp"

namespace umbra {
namespace {

// "invalid args `{key}` for command `{command}`: {description}"
std::string invalid_args(std::string_view key, std::string_view command,
                         std::string_view description) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(description);
  return text;
}

// The answer of a channel that goes away, or is replaced, before anyone answered.
std::string dropped_text(const std::string& command) {
  return "command " + command + " was dropped without an answer";
}

}  // namespace

CallResponder::CallResponder(Send send, std::string command)
    : send_(std::move(send)), command_(std::move(command)) {}

CallResponder::CallResponder(CallResponder&& other) noexcept
    : send_(std::exchange(other.send_, nullptr)), command_(std::move(other.command_)) {}

CallResponder& CallResponder::operator=(CallResponder&& other) noexcept {
  if (this != &other) {
    // A channel that is replaced still owes its page an answer.
    if (send_) answer(std::unexpected(dropped_text(command_)));
    send_ = std::exchange(other.send_, nullptr);
    command_ = std::move(other.command_);
  }
  return *this;
}

CallResponder::~CallResponder() {
  if (send_) answer(std::unexpected(dropped_text(command_)));
}

bool CallResponder::answer(CallReply reply) {
  if (!send_) return false;
  // The channel is spent before the answer goes out, so that an answer sent from inside
  // the sending cannot go out twice.
  Send send = std::exchange(send_, nullptr);
  send(std::move(reply));
  return true;
}

std::string command_not_found_text(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not found");
  return text;
}

std::string plugin_not_found_text(std::string_view owner) {
  std::string text = "plugin ";
  text.append(owner).append(" not found");
  return text;
}

CommandCall::CommandCall(std::string command, CallPayload payload, AppHandle app, Window* window,
                         CallResponder responder)
    : command(std::move(command)),
      payload(std::move(payload)),
      app(std::move(app)),
      window(window),
      webview_label(window ? window->label() : std::string()),
      responder(std::move(responder)) {}

Result<Window*> CommandCall::webview_window() const {
  if (!window) return fail(std::string(kNotAWebviewWindow));
  return window;
}

Result<nlohmann::json> CommandCall::arg(std::string_view key) const {
  const auto* json = std::get_if<nlohmann::json>(&payload);
  if (!json) {
    return fail(invalid_args(key, command,
                             "command " + command + " expected a value for key " +
                                 std::string(key) + " but the IPC call used a bytes payload"));
  }
  if (json->is_object()) {
    const auto found = json->find(key);
    if (found != json->end()) return *found;
  }
  return fail(invalid_args(key, command,
                           "command " + command + " missing required key " + std::string(key)));
}

Result<std::string> CommandCall::string_arg(std::string_view key) const {
  auto value = arg(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!value->is_string()) {
    // The JSON reader's own wording of a type mismatch.
    return fail(invalid_args(key, command,
                             std::string("type must be string, but is ") + value->type_name()));
  }
  return value->get_ref<const std::string&>();
}

}  // namespace umbra

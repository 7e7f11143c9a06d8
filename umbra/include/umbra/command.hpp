#pragma once
// A page's call of a host command, as the program's dispatcher and the shell's own
// command owners see it: the name, the arguments, who called, and the reply channel
// through which the call is answered exactly once.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "umbra/acl.hpp"
#include "umbra/app.hpp"
#include "umbra/error.hpp"
#include "umbra/window.hpp"

namespace umbra {

// The answer to a call: a JSON value, or the text with which the page's promise rejects.
using CallReply = std::expected<nlohmann::json, std::string>;

// What the page sent: one JSON value (an object, as the page-side call builds it from its
// arguments) or raw bytes (an ArrayBuffer or typed array given in place of the object).
using CallPayload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// The reply channel of one call. The first answer goes to the page; later ones are
// ignored. A channel dropped without an answer answers with an error of its own, so that
// no page waits for ever. Move-only.
class CallResponder {
 public:
  using Send = std::function<void(CallReply)>;

  CallResponder() = default;  // answers nowhere
  CallResponder(Send send, std::string command);
  CallResponder(CallResponder&& other) noexcept;
  CallResponder& operator=(CallResponder&& other) noexcept;
  CallResponder(const CallResponder&) = delete;
  CallResponder& operator=(const CallResponder&) = delete;
  ~CallResponder();

  // Sends `reply` unless the call was answered before; true when this was the answer.
  bool answer(CallReply reply);
  bool answered() const { return !send_; }

 private:
  Send send_;
  std::string command_;
};

// Rejection texts of the call path, each with its placeholder filled.
// "Command {} not found": a name that neither the program nor a shell owner knows.
std::string command_not_found_text(std::string_view command);
// "plugin {} not found": a "plugin:<owner>|..." name whose owner is not registered.
std::string plugin_not_found_text(std::string_view owner);
// "current webview is not a WebviewWindow".
inline constexpr std::string_view kNotAWebviewWindow = "current webview is not a WebviewWindow";

struct CommandCall {
  CommandCall(std::string command, CallPayload payload, AppHandle app, Window* window,
              CallResponder responder);

  std::string command;  // exactly as the page called it
  CallPayload payload;
  AppHandle app;
  // The window that holds the calling browser, borrowed for the length of the dispatch;
  // nullptr when the browser is not the one browser of a shell window.
  Window* window = nullptr;
  std::string webview_label;  // the calling browser's label (its window's label)
  std::vector<CommandGrant> grants;  // the grants the access check found
  CallResponder responder;

  // The calling window, or the rejection "current webview is not a WebviewWindow".
  Result<Window*> webview_window() const;

  // Argument `key` as JSON, or the shell's "invalid args" text: the key missing (or the
  // arguments no object), or the call carrying raw bytes.
  Result<nlohmann::json> arg(std::string_view key) const;
  // Argument `key` as text; a value of another JSON type is rejected with the reader's
  // description of the mismatch.
  Result<std::string> string_arg(std::string_view key) const;

  // Answers the call (the first answer counts).
  void resolve(nlohmann::json value) { responder.answer(std::move(value)); }
  void reject(std::string message) { responder.answer(std::unexpected(std::move(message))); }
  bool answered() const { return responder.answered(); }
};

}  // namespace umbra

// The page bridge's scripts and its message channel.
#include "linux/script_bridge.hpp"

#include <string>

#include "core/call_endpoint.hpp"
#include "core/call_message.hpp"
#include "core/command_dispatch.hpp"
#include "linux/page_bridge.hpp"
#include "core/page_internals.hpp"
#include "linux/gobject_ptr.hpp"
#include "linux/webview_window.hpp"
#include "linux/webkit_ptr.hpp"

namespace umbra::gtk {
namespace {

struct BridgeData {
  std::weak_ptr<AppState> state;
};

// The reply of one message and the script context its answer is made in.
struct HeldReply {
  explicit HeldReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply(webkit_script_message_reply_ref(reply)), context(GObjectPtr<JSCContext>::ref(context)) {}
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;
  ~HeldReply() { webkit_script_message_reply_unref(reply); }

  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
};

// The shell window whose browser uses `manager`; nullptr when there is none (any more).
Window* window_of(AppState& state, WebKitUserContentManager* manager) {
  for (const auto& window : state.windows) {
    const auto* webview = dynamic_cast<const WebviewWindow*>(window.get());
    WebKitWebView* view = webview ? webview->web_view() : nullptr;
    if (view && webkit_web_view_get_user_content_manager(view) == manager) return window.get();
  }
  return nullptr;
}

// The answer of the POST road, carried back as the message's reply: the reply's JSON text
// as a string, or the rejection text as the reply's error.
void send_answer(const HeldReply& held, const CallReply& reply) {
  const CallAnswer answer = call_answer(reply);
  if (answer.status != 200) {
    webkit_script_message_reply_return_error_message(held.reply, answer.body.c_str());
    return;
  }
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(held.context.get(), answer.body.c_str()));
  webkit_script_message_reply_return_value(held.reply, value.get());
}

void serve_message(WebKitUserContentManager* manager, JSCValue* value,
                   WebKitScriptMessageReply* reply, AppState& state,
                   const std::shared_ptr<AppState>& shared, bool& handed_over) {
  if (!jsc_value_is_string(value)) {
    return webkit_script_message_reply_return_error_message(reply, "a call that is not text");
  }
  // As UTF-8 with its length: raw bytes may hold zeros. The text lives as long as the
  // arguments may still be read.
  auto text = std::shared_ptr<GBytes>(jsc_value_to_string_as_bytes(value), g_bytes_unref);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(text.get(), &size));
  auto message = admit_call_message(std::string_view(data ? data : "", size), state.call_key);
  if (!message) {
    return webkit_script_message_reply_return_error_message(reply, message.error().message.c_str());
  }
  Window* window = window_of(state, manager);
  if (!window) return webkit_script_message_reply_return_error_message(reply, "the calling window is gone");

  CallInput input{message->command, std::string(message->origin),
                  std::string(message->content_type),
                  [text, arguments = message->arguments, bytes = message->bytes] {
                    return call_message_body(arguments, bytes);
                  }};
  auto held = std::make_shared<HeldReply>(reply, jsc_value_get_context(value));
  CallResponder responder([held](CallReply answer) { send_answer(*held, answer); },
                          std::move(message->command));
  // From here on the reply channel answers, also when something below throws.
  handed_over = true;
  run_call(shared, window, std::move(input), std::move(responder));
}

gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                    WebKitScriptMessageReply* reply, gpointer data) {
  const auto state = static_cast<BridgeData*>(data)->state.lock();
  if (!state) {
    webkit_script_message_reply_return_error_message(reply, "the application has ended");
    return TRUE;
  }
  // Nothing may unwind into the engine; a message that no reply channel owns yet is
  // answered here.
  bool handed_over = false;
  try {
    serve_message(manager, value, reply, *state, state, handed_over);
  } catch (...) {
    if (!handed_over) {
      webkit_script_message_reply_return_error_message(reply, "the call could not be served");
    }
  }
  return TRUE;
}

void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
  // In every frame, before the document's own scripts.
  const UserScriptPtr script(
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

}  // namespace

void install_page_bridge(WebKitUserContentManager* manager, const std::weak_ptr<AppState>& state) {
  const std::string world(kBridgeWorld);
  const std::string channel(kBridgeChannel);
  const std::string signal = "script-message-with-reply-received::" + channel;
  auto data = std::make_unique<BridgeData>(BridgeData{state});
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(on_message), data.release(),
      [](gpointer owned, GClosure*) { std::unique_ptr<BridgeData>(static_cast<BridgeData*>(owned)); },
      GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, channel.c_str(),
                                                                         world.c_str());
  const auto shared = state.lock();
  add_script(manager, page_bridge_script(shared ? shared->call_key : std::string()), world.c_str());
  add_script(manager, page_internals_script(), nullptr);
}

}  // namespace umbra::gtk

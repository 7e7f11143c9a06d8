// The web context: the browser profile in the application's XDG folders, persistent
// cookies, the sandboxed web process and the local page scheme.
#include <gio/gio.h>

#include <string>

#include "core/app_names.hpp"
#include "core/call_batch_request.hpp"
#include "core/call_endpoint.hpp"
#include "core/command_dispatch.hpp"
#include "core/local_pages.hpp"
#include "linux/downloads.hpp"
#include "linux/linux_platform.hpp"
#include "linux/webview_window.hpp"
#include "umbra/names.hpp"

namespace umbra::gtk {
namespace {

std::string join_path(const char* base, std::string_view name) {
  GCharPtr joined(g_build_filename(base, std::string(name).c_str(), nullptr));
  return joined.get();
}

struct SchemeData {
  std::weak_ptr<AppState> state;
};

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  const GErrorPtr error(g_error_new_literal(G_IO_ERROR, code, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Finishes `request` with `body` as the response; `headers`, when given, are handed over
// to the response.
void finish_with_body(WebKitURISchemeRequest* request, GBytes* body, unsigned status,
                      const char* reason, const std::string& content_type,
                      SoupMessageHeaders* headers) {
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(
      stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  if (headers) webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Answers a request for umbra://localhost/<path> from the embedded assets.
void serve_local_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto state = static_cast<SchemeData*>(data)->state.lock();
  if (!state) return finish_with_error(request, G_IO_ERROR_CLOSED, "the application has ended");

  const auto url = parse_url(webkit_uri_scheme_request_get_uri(request));
  if (!url || url->hostname() != kLocalOriginHost) {
    return finish_with_error(request, G_IO_ERROR_NOT_FOUND, "no such local host");
  }
  auto page = serve_local_page(state->context.assets, url->pathname());
  if (!page) return finish_with_error(request, G_IO_ERROR_NOT_FOUND, "no such local page");

  // The bytes move into a GBytes that the response stream owns.
  auto holder = std::make_unique<std::vector<std::uint8_t>>(std::move(page->bytes));
  const void* bytes = holder->data();
  GBytesPtr body(g_bytes_new_with_free_func(
      bytes, holder->size(),
      [](gpointer owned) { std::unique_ptr<std::vector<std::uint8_t>>(static_cast<std::vector<std::uint8_t>*>(owned)); },
      holder.get()));
  holder.release();
  // Pages go out as they are stored: no policy header of the shell's.
  finish_with_body(request, body.get(), 200, "OK", page->content_type, nullptr);
}

// ---- the call endpoint ----

// The shell window whose browser made the request; nullptr when there is none (any more).
Window* window_of(AppState& state, WebKitWebView* view) {
  if (!view) return nullptr;
  for (const auto& window : state.windows) {
    const auto* webview = dynamic_cast<const WebviewWindow*>(window.get());
    if (webview && webview->web_view() == view) return window.get();
  }
  return nullptr;
}

// The request's body, at most kMaxCallBody bytes. The engine hands it over in memory.
Result<std::vector<std::uint8_t>> read_call_body(WebKitURISchemeRequest* request) {
  auto stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  std::vector<std::uint8_t> body;
  if (!stream) return body;
  std::uint8_t chunk[16 * 1024];
  for (;;) {
    GErrorPtr error;
    const gssize got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, error.out());
    if (got < 0) return fail(error.message());
    if (got == 0) return body;
    if (body.size() + static_cast<std::size_t>(got) > kMaxCallBody) {
      return fail("the arguments are larger than the shell accepts");
    }
    body.insert(body.end(), chunk, chunk + got);
  }
}

// Sends one answer: the status, the body and the request's own origin as the only origin
// allowed to read it.
void finish_call(WebKitURISchemeRequest* request, const std::string& origin,
                 const CallAnswer& answer) {
  GBytesPtr body(g_bytes_new(answer.body.data(), answer.body.size()));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  soup_message_headers_append(headers, "Vary", "Origin");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  finish_with_body(request, body.get(), answer.status,
                   answer.status == 200 ? "OK" : "Bad Request", answer.content_type, headers);
}

// A batch of calls: refused whole unless the page bridge sent it and it reads as a
// batch; then each call is run as a single one is, and the answers go back together.
void serve_call_batch(WebKitURISchemeRequest* request, const std::shared_ptr<AppState>& state,
                      const CallRequestFacts& facts, bool& handed_over) {
  if (auto sender = admit_call_sender(facts, state->call_key); !sender) {
    return finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, sender.error().message.c_str());
  }
  Window* window = window_of(*state, webkit_uri_scheme_request_get_web_view(request));
  if (!window) return finish_with_error(request, G_IO_ERROR_CLOSED, "the calling window is gone");
  auto body = read_call_body(request);
  if (!body) return finish_with_error(request, G_IO_ERROR_INVALID_DATA, body.error().message.c_str());
  auto calls = read_call_batch(
      std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
  if (!calls) return finish_with_error(request, G_IO_ERROR_INVALID_DATA, calls.error().message.c_str());

  auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(
      GObjectPtr<WebKitURISchemeRequest>::ref(request));
  std::string origin(*facts.origin);
  auto responders = call_batch_responders(*calls, [held, origin](std::string answers) {
    finish_call(held->get(), origin, CallAnswer{200, "text/plain; charset=utf-8", std::move(answers)});
  });
  // From here on the batch answers, also when something below throws.
  handed_over = true;
  run_call_batch(state, window, origin, std::move(*calls), std::move(responders));
}

// A request to umbra-ipc://localhost/__call/<command>: refused before anything else
// unless the page-side call sent it, then checked against the grant and dispatched. The
// engine sends no preflight, so this runs for every request a page makes to the scheme.
void serve_call(WebKitURISchemeRequest* request, const std::shared_ptr<AppState>& state,
                bool& handed_over) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const auto header = [headers](const char* name) -> std::optional<std::string_view> {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    if (!value) return std::nullopt;
    return std::string_view(value);
  };
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string key_header(kCallKeyHeader);
  const CallRequestFacts facts{method ? method : "", uri ? uri : "", header("Origin"),
                               header(key_header.c_str())};
  if (facts.uri == kCallBatchEndpoint) return serve_call_batch(request, state, facts, handed_over);
  auto command = admit_call_request(facts, state->call_key);
  if (!command) {
    return finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, command.error().message.c_str());
  }

  // A call whose window is gone is dropped.
  Window* window = window_of(*state, webkit_uri_scheme_request_get_web_view(request));
  if (!window) return finish_with_error(request, G_IO_ERROR_CLOSED, "the calling window is gone");

  const auto content_type = header("Content-Type");
  CallInput input{*command, std::string(*header("Origin")),
                  content_type ? std::string(*content_type) : std::string(),
                  [request] { return read_call_body(request); }};
  // The reply channel holds its own reference: the request outlives any later answer.
  auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(
      GObjectPtr<WebKitURISchemeRequest>::ref(request));
  CallResponder responder(
      [held, origin = input.origin](CallReply reply) {
        finish_call(held->get(), origin, call_answer(reply));
      },
      std::move(*command));
  // From here on the reply channel answers, also when something below throws.
  handed_over = true;
  run_call(state, window, std::move(input), std::move(responder));
}

void serve_call_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto state = static_cast<SchemeData*>(data)->state.lock();
  if (!state) return finish_with_error(request, G_IO_ERROR_CLOSED, "the application has ended");
  // Nothing may unwind into the engine; a request that no reply channel owns yet is
  // finished here.
  bool handed_over = false;
  try {
    serve_call(request, state, handed_over);
  } catch (...) {
    if (!handed_over) finish_with_error(request, G_IO_ERROR_FAILED, "the call could not be served");
  }
}

}  // namespace

Result<GObjectPtr<WebKitWebContext>> make_web_context(const std::shared_ptr<AppState>& state) {
  const std::string& identifier = state->context.config.identifier;
  auto data_folder = app_folder(*state->platform, UserFolder::LocalData, identifier);
  if (!data_folder) return std::unexpected(data_folder.error());
  auto cache_folder = app_folder(*state->platform, UserFolder::Cache, identifier);
  if (!cache_folder) return std::unexpected(cache_folder.error());
  const std::string data_dir = data_folder->string();
  const std::string cache_dir = cache_folder->string();

  // The profile holds the user's cookies and storage: readable by the user alone. A
  // folder that cannot be made leaves the engine without persistence, not without pages.
  for (const std::string* dir : {&data_dir, &cache_dir}) g_mkdir_with_parents(dir->c_str(), 0700);

  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  auto context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));

  // Cookies survive restarts only with a persistent store.
  const std::string cookies = join_path(data_dir.c_str(), "cookies.sqlite");
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  // Pages run in the sandboxed web process.
  webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  // Downloads go into the download folder only, under a free name.
  handle_downloads(context.get());

  // The local pages: a secure origin that only local pages may show, frame or fetch.
  const std::string scheme(kScheme);
  auto data = std::make_unique<SchemeData>(SchemeData{state});
  webkit_web_context_register_uri_scheme(
      context.get(), scheme.c_str(), serve_local_request, data.release(),
      [](gpointer owned) { std::unique_ptr<SchemeData>(static_cast<SchemeData*>(owned)); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  // The call endpoint: secure (reachable from https pages) and CORS-enabled, but not
  // local, so that the game site's pages can reach it; every request passes its gate.
  const std::string call_scheme(kCallScheme);
  auto call_data = std::make_unique<SchemeData>(SchemeData{state});
  webkit_web_context_register_uri_scheme(
      context.get(), call_scheme.c_str(), serve_call_request, call_data.release(),
      [](gpointer owned) { std::unique_ptr<SchemeData>(static_cast<SchemeData*>(owned)); });
  webkit_security_manager_register_uri_scheme_as_secure(security, call_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, call_scheme.c_str());
  return context;
}

}  // namespace umbra::gtk

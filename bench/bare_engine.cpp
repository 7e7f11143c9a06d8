// The bare engine: the floor that bench/startup.py holds the client against. A GtkWindow
// with a WebKitWebView that does the client's start-up work and nothing else: the same
// profile folders and persistent cookies, the sandboxed web process, the same engine
// features, the window and view with the background colour, the same start page over
// the same kind of local scheme, and a call endpoint on the same channel (a POST to a
// custom scheme) that answers displayHz() with 0. No shell, no navigation checks, no
// access check, no plugins.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context/constants.hpp"
#include "context/embedded_assets.hpp"

namespace {

// Deleter that lets Owned<T> hold one GObject reference and drop it with g_object_unref when it
// leaves scope.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectUnref>;

// Drops one reference of a GBytes when the owning Bytes leaves scope.
struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using Bytes = std::unique_ptr<GBytes, BytesUnref>;

// For strings GLib allocates and the caller must release with g_free, such as built file names and
// the random key.
struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

constexpr const char* kPageScheme = "umbra";
// Calls go over a scheme of their own, separate from the pages' scheme.
constexpr const char* kCallScheme = "umbra-ipc";
constexpr const char* kCallKeyHeader = "Umbra-Call-Key";
// Both the endpoint's check and the page script use this text, so a call address the script builds
// always passes the prefix test.
constexpr std::string_view kCallPrefix = "umbra-ipc://localhost/__call/";

// The same per-run key as the client's page-side call carries, made the same way in
// spirit (random, printable); the endpoint refuses a request without it.
std::string call_key;

// Each path through serve_page and serve_call ends its request exactly once, either here or in
// finish.
void finish_error(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The response reads `body` through a memory stream and declares its byte size as the length; with
// null `headers` nothing extra is set.
void finish(WebKitURISchemeRequest* request, GBytes* body, const char* content_type,
            SoupMessageHeaders* headers) {
  Owned<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  Owned<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  if (headers) webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// umbra://localhost/<file>: the client's start page and its image.
void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  const umbra::EmbeddedAssets assets = zintu::embedded_assets();
  // "/" stands for the start page "/index.html"; any other path is looked up as it comes.
  auto file = assets.get(path == "/" ? "/index.html" : path);
  if (!file) return finish_error(request, "no such page");
  // The bytes move into a GBytes that the response stream owns.
  auto holder = std::make_unique<std::vector<std::uint8_t>>(std::move(*file));
  Bytes body(g_bytes_new_with_free_func(
      holder->data(), holder->size(),
      [](gpointer owned) { std::unique_ptr<std::vector<std::uint8_t>>(static_cast<std::vector<std::uint8_t>*>(owned)); },
      holder.get()));
  // From here the GBytes free function owns the vector; if `holder` still owned it, the vector
  // would be deleted twice.
  holder.release();
  // The type goes by suffix only: a path ending in ".png" is served as image/png, and every other
  // path, "/" included, as text/html.
  finish(request, body.get(), path.ends_with(".png") ? "image/png" : "text/html", nullptr);
}

// umbra-ipc://localhost/__call/<command>: a POST from a page with its Origin and the key
// header is answered with 0, readable by that origin.
void serve_call(WebKitURISchemeRequest* request, gpointer) {
  // When the request has no headers, both lookups give null and the check below refuses the call.
  SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = in ? soup_message_headers_get_one(in, "Origin") : nullptr;
  const char* key = in ? soup_message_headers_get_one(in, kCallKeyHeader) : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!origin || std::strcmp(origin, "null") == 0 || !key || call_key != key || !method ||
      std::strcmp(method, "POST") != 0 || !uri.starts_with(kCallPrefix)) {
    return finish_error(request, "refused");
  }
  // One byte with no terminator; static storage lets g_bytes_new_static point at it without a
  // copy.
  static constexpr char kAnswer[] = "0";
  Bytes body(g_bytes_new_static(kAnswer, 1));
  SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Echoing the caller's Origin lets the fetch in that page, made with mode "cors", read the
  // answer; Vary marks the answer as depending on Origin.
  soup_message_headers_append(out, "Access-Control-Allow-Origin", origin);
  soup_message_headers_append(out, "Vary", "Origin");
  soup_message_headers_append(out, "Cache-Control", "no-store");
  finish(request, body.get(), "application/json", out);
}

// The page side: window.zintuClient.displayHz() as the same POST the client's page-side
// call sends (same address, method, mode, headers and body).
std::string page_script() {
  // The early return keeps an existing zintuClient in place. The property is non-writable and
  // non-configurable, so page scripts cannot replace it afterwards.
  std::string script = R"js((function () {
  if (window.zintuClient) return;
  var fetchFn = window.fetch.bind(window);
  var call = function (cmd) {
    var headers = Object.create(null), init = Object.create(null);
    headers["Content-Type"] = "application/json";
    headers["@HEADER@"] = "@KEY@";
    init.body = "{}";
    init.method = "POST";
    init.mode = "cors";
    init.credentials = "omit";
    init.cache = "no-store";
    init.headers = headers;
    return fetchFn("@PREFIX@" + encodeURIComponent(cmd), init).then(function (response) {
      return response.text().then(function (reply) {
        if (response.ok) return reply === "" ? null : JSON.parse(reply);
        throw reply;
      });
    });
  };
  Object.defineProperty(window, "zintuClient", {
    value: Object.freeze({ displayHz: function () { return call("display_hz"); } }),
    writable: false, enumerable: false, configurable: false
  });
})();)js";
  // Only the first occurrence is replaced; each of the three placeholders appears once in the
  // script text.
  const auto replace = [&script](std::string_view placeholder, std::string_view value) {
    script.replace(script.find(placeholder), placeholder.size(), value);
  };
  replace("@HEADER@", kCallKeyHeader);
  // call_key must already hold the run's key; main sets it before it calls page_script.
  replace("@KEY@", call_key);
  replace("@PREFIX@", kCallPrefix);
  return script;
}

Owned<WebKitWebContext> make_context() {
  const std::string id(zintu::kIdentifier);
  // The profile folders are named by the identifier under the user's data and cache directories
  // and are created with mode 0700, so only the owner can use them.
  GText data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
  GText cache_dir(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
  g_mkdir_with_parents(data_dir.get(), 0700);
  g_mkdir_with_parents(cache_dir.get(), 0700);
  Owned<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
  Owned<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(manager.get()));
  // Cookies go to an SQLite file inside the data folder, so they persist from one run to the next.
  GText cookies(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  webkit_web_context_set_sandbox_enabled(context.get(), TRUE);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // The page scheme is registered as secure, local and CORS-enabled.
  webkit_web_context_register_uri_scheme(context.get(), kPageScheme, serve_page, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_local(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  // The call scheme is registered as secure and CORS-enabled but not as local; CORS is what lets
  // the page's "cors" fetch read the answer permitted by Access-Control-Allow-Origin.
  webkit_web_context_register_uri_scheme(context.get(), kCallScheme, serve_call, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, kCallScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kCallScheme);
  return context;
}

// The client's engine settings: its four features off and autoplay without a gesture.
Owned<WebKitSettings> make_settings() {
  Owned<WebKitSettings> settings(webkit_settings_new());
  WebKitFeatureList* features = webkit_settings_get_all_features();
  // Each name is compared with every identifier in the engine's feature list; a name the list
  // lacks is simply skipped.
  for (const char* off : {"HiddenPageDOMTimerThrottling", "HiddenPageDOMTimerThrottlingAutoIncreases",
                          "HiddenPageCSSAnimationSuspension", "PageVisibilityBasedProcessSuppression"}) {
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
      WebKitFeature* feature = webkit_feature_list_get(features, i);
      if (std::strcmp(webkit_feature_get_identifier(feature), off) == 0) {
        webkit_settings_set_feature_enabled(settings.get(), feature, FALSE);
      }
    }
  }
  // The list has to be unreferenced here; the settings object keeps the changes already made.
  webkit_feature_list_unref(features);
  // Goes with the "autoplay" website policy set in main, so media can start without a user
  // gesture.
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // A fresh random UUID string serves as the key for each run; call_key copies it before GText
  // frees the buffer.
  GText key(g_uuid_string_random());
  call_key = key.get();

  auto context = make_context();
  auto settings = make_settings();
  Owned<WebKitUserContentManager> content(webkit_user_content_manager_new());
  const std::string script = page_script();
  // Injected into every frame at document start, so the script runs once for each frame's window
  // before that frame's own scripts.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), user_script);
  // The content manager now holds the script, so the local reference is dropped.
  webkit_user_script_unref(user_script);
  Owned<WebKitWebsitePolicies> policies(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const std::string title(zintu::kProductName);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(zintu::kWindowWidth),
                              static_cast<int>(zintu::kWindowHeight));
  GdkGeometry geometry{};
  geometry.min_width = static_cast<int>(zintu::kWindowMinWidth);
  geometry.min_height = static_cast<int>(zintu::kWindowMinHeight);
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  // Destroying the window ends gtk_main, and main then returns 0.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // The context, settings, content manager and policies are passed as construct properties, so
  // they are in place before the view loads anything.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                            "settings", settings.get(), "user-content-manager",
                                            content.get(), "website-policies", policies.get(),
                                            nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);

  // The background: the window's until the view draws, the view's until the page paints.
  const auto& c = zintu::kBackground;
  // For a background of (18, 18, 24), the rule reads "rgba(18,18,24,1)"; the window's alpha is
  // always 1, whatever c.a is.
  const std::string css = "#bare { background-color: rgba(" + std::to_string(c.r) + "," +
                          std::to_string(c.g) + "," + std::to_string(c.b) + ",1); background-image: none; }";
  gtk_widget_set_name(window, "bare");
  Owned<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The channels are scaled from 0–255 to 0–1 (255 gives 1.0, 0 gives 0.0); unlike the window, the
  // view also takes c.a.
  const GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &rgba);

  gtk_widget_show_all(window);
  const std::string start = std::string(kPageScheme) + "://localhost/" + std::string(zintu::kStartPage);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), start.c_str());
  // Runs until the window is destroyed.
  gtk_main();
  return 0;
}

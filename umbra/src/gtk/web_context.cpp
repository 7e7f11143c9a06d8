// The web context: the browser profile in the application's XDG folders, persistent
// cookies, the sandboxed web process and the local page scheme.
#include <gio/gio.h>

#include <string>

#include "core/local_pages.hpp"
#include "gtk/gtk_backend.hpp"
#include "umbra/names.hpp"

namespace umbra::gtk {
namespace {

// The identifier names a folder: it must be one plain path component.
bool is_folder_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string join_path(const char* base, std::string_view name) {
  GCharPtr joined(g_build_filename(base, std::string(name).c_str(), nullptr));
  return joined.get();
}

struct SchemeData {
  std::weak_ptr<AppState> state;
};

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers a request for umbra://localhost/<path> from the embedded assets.
void serve_local_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto state = static_cast<SchemeData*>(data)->state.lock();
  if (!state) return finish_with_error(request, G_IO_ERROR_CLOSED, "the application has ended");

  const auto url = parse_url(webkit_uri_scheme_request_get_uri(request));
  if (!url || url->hostname() != "localhost") {
    return finish_with_error(request, G_IO_ERROR_NOT_FOUND, "no such local host");
  }
  auto page = serve_local_page(state->context.assets, url->pathname());
  if (!page) return finish_with_error(request, G_IO_ERROR_NOT_FOUND, "no such local page");

  // The bytes move into a GBytes that the response stream owns.
  auto holder = std::make_unique<std::vector<std::uint8_t>>(std::move(page->bytes));
  const auto size = static_cast<gint64>(holder->size());
  const void* bytes = holder->data();
  GBytesPtr body(g_bytes_new_with_free_func(
      bytes, holder->size(),
      [](gpointer owned) { std::unique_ptr<std::vector<std::uint8_t>>(static_cast<std::vector<std::uint8_t>*>(owned)); },
      holder.get()));
  holder.release();
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response =
      GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), page->content_type.c_str());
  // Pages go out as they are stored: no policy header of the shell's.
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

Result<GObjectPtr<WebKitWebContext>> make_web_context(const std::shared_ptr<AppState>& state) {
  const std::string& identifier = state->context.config.identifier;
  if (!is_folder_name(identifier)) {
    return fail("the application identifier \"" + identifier + "\" cannot name a folder");
  }
  const std::string data_dir = join_path(g_get_user_data_dir(), identifier);
  const std::string cache_dir = join_path(g_get_user_cache_dir(), identifier);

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
  return context;
}

}  // namespace umbra::gtk

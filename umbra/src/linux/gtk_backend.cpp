// The event loop and the system's default handler.
#include "linux/gtk_backend.hpp"

#include <gio/gio.h>
#include <sys/random.h>

#include <cerrno>
#include <array>
#include <string>

#include "core/call_key.hpp"

namespace umbra {

namespace {

// A call key from the kernel's random source; a short read is continued, an interrupted
// one retried. No key is made up when the source fails.
Result<std::string> draw_call_key() {
  std::array<std::uint8_t, kCallKeyBytes> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("cannot draw the call key: ") + g_strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return encode_call_key(bytes);
}

}  // namespace

Builder::Builder()
    : dispatcher_([](CommandCall&) { return false; }),
      setup_([](App&) -> Result<void> { return {}; }),
      call_key_(draw_call_key()) {}

// Built on this platform's backend.
Result<App> Builder::build(AppContext context) && {
  if (!call_key_) return std::unexpected(call_key_.error());
  auto app = build_app(std::move(plugins_), std::move(dispatcher_), std::move(setup_),
                       std::move(context), std::make_unique<gtk::GtkBackend>());
  // Set before the loop runs: every window's page-side call carries the key.
  if (app) app->handle().state()->call_key = std::move(*call_key_);
  return app;
}



namespace gtk {

GtkBackend::~GtkBackend() {
  if (loop_) g_main_loop_unref(loop_);
}

Result<void> GtkBackend::start() {
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  if (!loop_) loop_ = g_main_loop_new(nullptr, FALSE);
  return {};
}

void GtkBackend::run(const std::function<void()>& first_turn) {
  if (quit_early_) return;
  struct FirstTurn {
    const std::function<void()>* body;
  } turn{&first_turn};
  // Ahead of every other source: the setup hook is the first thing the loop runs.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        (*static_cast<FirstTurn*>(data)->body)();
        return G_SOURCE_REMOVE;
      },
      &turn, nullptr);
  g_main_loop_run(loop_);
}

void GtkBackend::quit() {
  if (loop_ && g_main_loop_is_running(loop_)) {
    g_main_loop_quit(loop_);
  } else {
    quit_early_ = true;
  }
}

Result<WebKitWebContext*> GtkBackend::web_context(const std::shared_ptr<AppState>& state) {
  if (!context_) {
    auto made = make_web_context(state);
    if (!made) return std::unexpected(made.error());
    context_ = std::move(*made);
  }
  return context_.get();
}

Result<std::unique_ptr<Window>> GtkBackend::create_window(const std::shared_ptr<AppState>& state,
                                                          const WindowBuilder::Settings& settings) {
  auto context = web_context(state);
  if (!context) return std::unexpected(context.error());
  return make_webview_window(state, *context, settings);
}

Result<void> GtkBackend::open_uri(std::string_view url) {
  const std::string text(url);
  GErrorPtr error;
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, error.out())) {
    return fail(error.message());
  }
  return {};
}

Result<std::filesystem::path> GtkBackend::roaming_data_folder() const {
  // $XDG_CONFIG_HOME, or ~/.config when it is unset.
  const char* folder = g_get_user_config_dir();
  if (!folder || !*folder) return fail("the user's configuration folder is not known");
  return std::filesystem::path(folder);
}

}  // namespace gtk
}  // namespace umbra

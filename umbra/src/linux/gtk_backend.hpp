#pragma once
// The GTK 3 + WebKitGTK backend: the GLib main loop on the first thread, one web
// context (profile, local scheme, sandbox) shared by every window.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "core/app_state.hpp"
#include "linux/gobject_ptr.hpp"

namespace umbra::gtk {

class GtkBackend final : public Backend {
 public:
  GtkBackend() = default;
  ~GtkBackend() override;

  Result<void> start() override;
  void run(const std::function<void()>& first_turn) override;
  void quit() override;
  Result<std::unique_ptr<Window>> create_window(const std::shared_ptr<AppState>& state,
                                                const WindowBuilder::Settings& settings) override;
  Result<void> open_uri(std::string_view url) override;
  Result<std::filesystem::path> roaming_data_folder() const override;

 private:
  // The web context of the application, made with the first window.
  Result<WebKitWebContext*> web_context(const std::shared_ptr<AppState>& state);

  GMainLoop* loop_ = nullptr;
  bool quit_early_ = false;
  GObjectPtr<WebKitWebContext> context_;
};

// The profile folders and the local page scheme of a new web context.
Result<GObjectPtr<WebKitWebContext>> make_web_context(const std::shared_ptr<AppState>& state);

// A window with its browser.
Result<std::unique_ptr<Window>> make_webview_window(const std::shared_ptr<AppState>& state,
                                                   WebKitWebContext* context,
                                                   const WindowBuilder::Settings& settings);

}  // namespace umbra::gtk

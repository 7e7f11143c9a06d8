#pragma once
// The Linux platform: GTK 3 + WebKitGTK for the event loop and the windows, with the GLib
// main loop on the first thread and one web context (profile, local scheme, sandbox)
// shared by every window; POSIX and GLib for the rest.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "core/app_state.hpp"
#include "core/platform.hpp"
#include "linux/gobject_ptr.hpp"
#include "linux/main_loop.hpp"

namespace umbra::gtk {

class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform() = default;

  Result<void> start() override;
  void run(std::function<void()> first_turn) override;
  void quit() override;
  Result<std::unique_ptr<Window>> create_window(const std::shared_ptr<AppState>& state,
                                                const WindowBuilder::Settings& settings) override;
  LocalOrigin local_origin() const override;
  Result<void> fill_random(std::span<std::uint8_t> bytes) override;
  std::unique_ptr<single_instance::Platform> single_instance() override;
  Result<std::filesystem::path> user_folder(UserFolder which) const override;
  Result<std::unique_ptr<PlatformThread>> start_thread(std::string name, std::size_t stack_size,
                                                       std::function<void()> body) override;
  [[noreturn]] void fatal_exit(std::string_view report) override;
  Result<void> open_uri(std::string_view url) override;
  Result<IconImage> decode_png(std::span<const std::uint8_t> bytes) override;
  Result<IconImage> load_resource_icon(std::uint16_t resource_id,
                                       std::int32_t fallback_side) override;
  Result<void> write_file_flushed(const std::filesystem::path& file,
                                  std::string_view contents) override;
  Result<void> flush_folder(const std::filesystem::path& folder) override;

 private:
  // The web context of the application, made with the first window.
  Result<WebKitWebContext*> web_context(const std::shared_ptr<AppState>& state);

  std::unique_ptr<MainLoop> loop_;  // made by start()
  bool quit_early_ = false;         // quit() before start()
  GObjectPtr<WebKitWebContext> context_;
};

// The profile folders and the local page scheme of a new web context.
Result<GObjectPtr<WebKitWebContext>> make_web_context(const std::shared_ptr<AppState>& state);

// A window with its browser.
Result<std::unique_ptr<Window>> make_webview_window(const std::shared_ptr<AppState>& state,
                                                   WebKitWebContext* context,
                                                   const WindowBuilder::Settings& settings);

}  // namespace umbra::gtk

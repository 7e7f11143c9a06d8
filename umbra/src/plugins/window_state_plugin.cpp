// The window-state plugin: loads the file at set-up, restores and follows each window,
// and writes the file when the event loop ends normally.
#include <algorithm>
#include <utility>

#include "core/app_names.hpp"
#include "core/platform.hpp"
#include "umbra/app.hpp"
#include "umbra/plugins/window_state.hpp"

namespace umbra::window_state {
namespace {

class WindowStatePlugin final : public Plugin {
 public:
  explicit WindowStatePlugin(Settings settings)
      : settings_(std::move(settings)), store_(settings_.flags) {}

  std::string_view name() const override { return kPluginName; }

  Result<void> setup(AppHandle& app, const nlohmann::json&) override {
    // Any failure leaves the table empty; nothing is reported and the file is not touched.
    if (auto file = state_file(app)) {
      if (auto states = read_state_file(*file)) store_.load(std::move(*states));
    }
    return {};
  }

  void on_window_created(Window& window) override {
    if (denied(window.label())) return;
    if (listed(settings_.skip_initial_state, window.label())) return;
    store_.restore(window);
  }

  void on_window_event(Window& window, const WindowEvent& event) override {
    if (!denied(window.label())) store_.on_event(window, event);
  }

  void on_exit(AppHandle& app) override {
    auto file = state_file(app);
    if (!file) return;
    // Windows still open give their live state; closed ones keep the record made at
    // their close request.
    for (const auto& [label, record] : store_.snapshot()) {
      if (Window* window = app.get_window(label)) (void)store_.update_from(*window);
    }
    (void)write_state_file(*file, store_.snapshot());
  }

 private:
  static bool listed(const std::vector<std::string>& labels, std::string_view label) {
    return std::ranges::find(labels, label) != labels.end();
  }
  bool denied(std::string_view label) const { return listed(settings_.denylist, label); }

  Result<std::filesystem::path> state_file(const AppHandle& app) const {
    if (settings_.folder) {
      auto folder = settings_.folder();
      if (!folder) return std::unexpected(folder.error());
      return *folder / settings_.filename;
    }
    const Platform* platform = platform_of(app);
    if (!platform) return fail("the application is not running");
    auto folder = app_folder(*platform, UserFolder::Roaming, app.context().config.identifier);
    if (!folder) return std::unexpected(folder.error());
    return *folder / settings_.filename;
  }

  Settings settings_;
  StateStore store_;
};

}  // namespace

std::unique_ptr<Plugin> init(Settings settings) {
  return std::make_unique<WindowStatePlugin>(std::move(settings));
}

}  // namespace umbra::window_state

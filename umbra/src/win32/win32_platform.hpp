#pragma once
// The Windows platform: the thread's message loop, the shell's windows, and a browser layer
// that learns at start-up whether a WebView2 runtime is installed. This build cannot embed
// one: with none installed, making a window's browser shows the missing-runtime dialog and
// fails; with one installed, it fails with an error that says why. Everything else is the
// Win32 pieces of this folder.
#include <windows.h>

#include <optional>
#include <string>

#include "core/app_state.hpp"
#include "core/platform.hpp"
#include "win32/handles.hpp"

namespace umbra::win32 {

class Win32Platform final : public Platform {
 public:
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
  static LRESULT CALLBACK loop_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static void release_window(Window* window, void* platform);

  std::weak_ptr<AppState> state_;  // the application whose windows this platform made
  UniqueWindow loop_window_;       // receives the loop's own messages
  std::function<void()> first_turn_;
  bool running_ = false;
  bool quit_early_ = false;
  std::optional<std::string> runtime_version_;
};

}  // namespace umbra::win32

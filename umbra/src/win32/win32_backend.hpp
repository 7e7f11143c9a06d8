#pragma once
// The Win32 backend: the thread's message loop, the shell's windows, and a browser layer
// that learns at start-up whether a WebView2 runtime is installed. This build cannot embed
// one: with none installed, making a window's browser shows the missing-runtime dialog and
// fails; with one installed, it fails with an error that says why.
#include <windows.h>

#include <optional>
#include <string>

#include "core/app_state.hpp"
#include "win32/handles.hpp"

namespace umbra::win32 {

class Win32Backend final : public Backend {
 public:
  Win32Backend() = default;
  ~Win32Backend() override;

  Result<void> start() override;
  void run(const std::function<void()>& first_turn) override;
  void quit() override;
  Result<std::unique_ptr<Window>> create_window(const std::shared_ptr<AppState>& state,
                                                const WindowBuilder::Settings& settings) override;
  Result<void> open_uri(std::string_view url) override;
  LocalOrigin local_origin() const override;
  Result<std::filesystem::path> roaming_data_folder() const override;

 private:
  static LRESULT CALLBACK loop_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static void release_window(Window* window, void* backend);

  std::weak_ptr<AppState> state_;  // the application whose windows this backend made
  UniqueWindow loop_window_;       // receives the loop's own messages
  const std::function<void()>* first_turn_ = nullptr;
  bool running_ = false;
  bool quit_early_ = false;
  std::optional<std::string> runtime_version_;
};

}  // namespace umbra::win32

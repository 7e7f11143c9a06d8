// The Windows platform: the message loop, the windows and the browser layer here; each other
// service handed to the Win32 piece that does it.
#include "win32/win32_platform.hpp"

#include <algorithm>
#include <utility>

#include "plugins/single_instance.hpp"
#include "umbra/names.hpp"
#include "win32/app_folders.hpp"
#include "win32/call_key_random.hpp"
#include "win32/dpi.hpp"
#include "win32/durable_files.hpp"
#include "win32/fatal.hpp"
#include "win32/missing_runtime_dialog.hpp"
#include "win32/native_window.hpp"
#include "win32/opener_shell.hpp"
#include "win32/png_decoder_wic.hpp"
#include "win32/resource_icon.hpp"
#include "win32/single_instance_win32.hpp"
#include "win32/text.hpp"
#include "win32/thread.hpp"
#include "win32/webview2_runtime.hpp"

namespace umbra {

std::unique_ptr<Platform> make_platform() { return std::make_unique<win32::Win32Platform>(); }

namespace win32 {
namespace {

constexpr wchar_t kLoopClass[] = L"umbra-loop";
constexpr UINT kFirstTurn = WM_APP + 1;
constexpr UINT kReleaseWindow = WM_APP + 2;

// Keeps a window in the application's list while a modal dialog runs over it, so that the
// callbacks running under the dialog (a later copy's hand-over) find it by its label.
class ListedWhileModal {
 public:
  ListedWhileModal(const std::shared_ptr<AppState>& state, std::unique_ptr<Window> window)
      : state_(state), window_(window.get()) {
    state_->windows.push_back(std::move(window));
  }
  // The window back out of the list; null when it was closed and released meanwhile.
  std::unique_ptr<Window> take() {
    const auto found = std::ranges::find_if(
        state_->windows, [&](const std::unique_ptr<Window>& held) { return held.get() == window_; });
    if (found == state_->windows.end()) return nullptr;
    std::unique_ptr<Window> window = std::move(*found);
    state_->windows.erase(found);
    return window;
  }

 private:
  std::shared_ptr<AppState> state_;
  Window* window_;
};

}  // namespace

Result<void> Win32Platform::start() {
  // Before the first window: every window of the process follows its monitor's scale.
  become_dpi_aware();
  const HINSTANCE module = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW loop_class{};
  loop_class.cbSize = sizeof(loop_class);
  loop_class.lpfnWndProc = loop_procedure;
  loop_class.hInstance = module;
  loop_class.lpszClassName = kLoopClass;
  if (!::RegisterClassExW(&loop_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("cannot register the event loop's window class: " + describe_error(::GetLastError()));
  }
  if (!loop_window_) {
    loop_window_.reset(::CreateWindowExW(0, kLoopClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, this));
    if (!loop_window_) return fail("cannot create the event loop's window: " + describe_error(::GetLastError()));
  }
  // The browser layer learns once whether a runtime is installed.
  runtime_version_ = installed_webview2_runtime();
  return {};
}

void Win32Platform::run(std::function<void()> first_turn) {
  if (quit_early_) return;
  first_turn_ = std::move(first_turn);
  running_ = true;
  // Ahead of every other message: the first turn is the first thing the loop runs.
  ::PostMessageW(loop_window_.get(), kFirstTurn, 0, 0);
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  running_ = false;
  first_turn_ = nullptr;  // a first turn that has not run by now never runs
}

void Win32Platform::quit() {
  if (running_) {
    ::PostQuitMessage(0);
  } else {
    quit_early_ = true;
  }
}

LRESULT CALLBACK Win32Platform::loop_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Platform*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == kFirstTurn) {
    if (self->first_turn_) {
      const auto turn = std::exchange(self->first_turn_, nullptr);
      turn();
    }
    return 0;
  }
  if (self && message == kReleaseWindow) {
    auto* gone = reinterpret_cast<Window*>(lparam);
    if (const auto state = self->state_.lock()) {
      for (const auto& held : state->windows) {
        if (held.get() == gone) {
          window_destroyed(*state, *gone);
          break;
        }
      }
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void Win32Platform::release_window(Window* window, void* platform) {
  auto* self = static_cast<Win32Platform*>(platform);
  if (self->loop_window_) ::PostMessageW(self->loop_window_.get(), kReleaseWindow, 0, reinterpret_cast<LPARAM>(window));
}

Result<std::unique_ptr<Window>> Win32Platform::create_window(const std::shared_ptr<AppState>& state,
                                                            const WindowBuilder::Settings& settings) {
  state_ = state;
  auto window = NativeWindow::create(state, settings, &Win32Platform::release_window, this);
  if (!window) return std::unexpected(window.error());

  // The browser. No runtime installed: the player is told what is missing and where to
  // get it, over the window that is already shown.
  if (!runtime_version_) {
    ListedWhileModal listed(state, std::move(*window));
    show_missing_runtime_dialog();
    (void)listed.take();  // the window goes with the failed build
    return fail("could not find the WebView2 Runtime");
  }
  return fail("the WebView2 Runtime " + *runtime_version_ +
              " is installed, but this build of the shell cannot embed it");
}

LocalOrigin Win32Platform::local_origin() const {
  // Pages would be served as http://umbra.localhost; no browser serves them in this build.
  return LocalOrigin{"http", std::string(kLocalHost), std::nullopt};
}

Result<void> Win32Platform::fill_random(std::span<std::uint8_t> bytes) {
  return win32::fill_random(bytes);
}

std::unique_ptr<single_instance::Platform> Win32Platform::single_instance() {
  return make_single_instance_platform();
}

Result<std::filesystem::path> Win32Platform::user_folder(UserFolder which) const {
  switch (which) {
    case UserFolder::Roaming: return roaming_data_folder();
    // The browser keeps its caches inside its profile, in the local folder.
    case UserFolder::LocalData:
    case UserFolder::Cache: return local_data_folder();
  }
  return fail("no such user folder");
}

Result<std::unique_ptr<PlatformThread>> Win32Platform::start_thread(std::string name,
                                                                    std::size_t stack_size,
                                                                    std::function<void()> body) {
  return win32::start_thread(std::move(name), stack_size, std::move(body));
}

void Win32Platform::fatal_exit(std::string_view report) { win32::fatal_exit(report); }

Result<void> Win32Platform::open_uri(std::string_view url) { return open_with_default_handler(url); }

Result<IconImage> Win32Platform::decode_png(std::span<const std::uint8_t> bytes) {
  return decode_png_wic(bytes);
}

Result<IconImage> Win32Platform::load_resource_icon(std::uint16_t resource_id,
                                                   std::int32_t fallback_side) {
  return load_executable_icon(resource_id, fallback_side);
}

Result<void> Win32Platform::write_file_flushed(const std::filesystem::path& file,
                                               std::string_view contents) {
  return win32::write_file_flushed(file, contents);
}

Result<void> Win32Platform::flush_folder(const std::filesystem::path& folder) {
  return win32::flush_folder(folder);
}

}  // namespace win32
}  // namespace umbra

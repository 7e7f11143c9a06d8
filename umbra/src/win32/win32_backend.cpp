// The Win32 backend.
#include "win32/win32_backend.hpp"

#include <algorithm>
#include <utility>

#include "umbra/names.hpp"
#include "win32/app_folders.hpp"
#include "win32/dpi.hpp"
#include "win32/missing_runtime_dialog.hpp"
#include "win32/native_window.hpp"
#include "win32/opener_shell.hpp"
#include "win32/text.hpp"
#include "win32/webview2_runtime.hpp"

namespace umbra::win32 {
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

Win32Backend::~Win32Backend() = default;

Result<void> Win32Backend::start() {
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

void Win32Backend::run(const std::function<void()>& first_turn) {
  if (quit_early_) return;
  first_turn_ = &first_turn;
  running_ = true;
  // Ahead of every other message: the first turn is the first thing the loop runs.
  ::PostMessageW(loop_window_.get(), kFirstTurn, 0, 0);
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  running_ = false;
  first_turn_ = nullptr;
}

void Win32Backend::quit() {
  if (running_) {
    ::PostQuitMessage(0);
  } else {
    quit_early_ = true;
  }
}

LRESULT CALLBACK Win32Backend::loop_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Backend*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == kFirstTurn) {
    if (self->first_turn_) {
      const auto* turn = std::exchange(self->first_turn_, nullptr);
      (*turn)();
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

void Win32Backend::release_window(Window* window, void* backend) {
  auto* self = static_cast<Win32Backend*>(backend);
  if (self->loop_window_) ::PostMessageW(self->loop_window_.get(), kReleaseWindow, 0, reinterpret_cast<LPARAM>(window));
}

Result<std::unique_ptr<Window>> Win32Backend::create_window(const std::shared_ptr<AppState>& state,
                                                            const WindowBuilder::Settings& settings) {
  state_ = state;
  auto window = NativeWindow::create(state, settings, &Win32Backend::release_window, this);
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

Result<void> Win32Backend::open_uri(std::string_view url) { return open_with_default_handler(url); }

LocalOrigin Win32Backend::local_origin() const {
  // Pages would be served as http://umbra.localhost; no browser serves them in this build.
  return LocalOrigin{"http", std::string(kLocalHost), std::nullopt};
}

Result<std::filesystem::path> Win32Backend::roaming_data_folder() const { return win32::roaming_data_folder(); }

}  // namespace umbra::win32

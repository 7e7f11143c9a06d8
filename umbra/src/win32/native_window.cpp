// A shell window on Win32.
#include "win32/native_window.hpp"

#include <utility>

#include "win32/dpi.hpp"
#include "win32/monitors.hpp"
#include "win32/text.hpp"
#include "win32/window_icon.hpp"

namespace umbra::win32 {
namespace {

// These styles both create the window and turn client sizes into outer sizes, so the two uses stay
// consistent.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;

Error closed_error() { return Error{"the window is closed"}; }

}  // namespace

bool register_window_class() {
  // A function-local static registers the class once per process, and the outcome, success or
  // failure, is returned to every later caller. A class that already exists counts as success.
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &NativeWindow::procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = nullptr;  // each window paints its own colour
    window_class.lpszClassName = kWindowClass;
    return ::RegisterClassExW(&window_class) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// `state_` is held weakly and locked before each use, so a window never keeps the app state alive.
NativeWindow::NativeWindow(const std::shared_ptr<AppState>& state, const WindowBuilder::Settings& settings,
                           ReleaseWindow release, void* release_context)
    : state_(state),
      label_(settings.label),
      browser_args_(settings.browser_args),
      min_width_(settings.min_width),
      min_height_(settings.min_height),
      release_(release),
      release_context_(release_context) {}

Result<std::unique_ptr<NativeWindow>> NativeWindow::create(const std::shared_ptr<AppState>& state,
                                                           const WindowBuilder::Settings& settings,
                                                           ReleaseWindow release, void* release_context) {
  if (!register_window_class()) return fail("cannot register the window class: " + describe_error(::GetLastError()));
  // The object exists before its window so its pointer can travel as the creation parameter.
  // procedure stores it at WM_NCCREATE, so messages sent during CreateWindowExW already reach it.
  std::unique_ptr<NativeWindow> self(new NativeWindow(state, settings, release, release_context));
  if (settings.background) {
    const Color& c = *settings.background;
    // A brush is made only for an explicit background colour. Without one, WM_ERASEBKGND falls to
    // the default handling, and the class has no background brush.
    self->background_.reset(::CreateSolidBrush(RGB(c.r, c.g, c.b)));
  }

  // Sized for the primary monitor, where the window opens; resized below if the system
  // put it on a monitor of another scale.
  const double width = settings.inner_size ? settings.inner_size->width : 800;
  // Without an inner size, the client area defaults to 800 x 600 logical pixels.
  const double height = settings.inner_size ? settings.inner_size->height : 600;
  UINT dpi = dpi_of_primary_monitor();
  // Example: 800 x 600 at 120 DPI is a 1000 x 750 physical client area, plus the frame for that
  // DPI.
  SIZE outer = outer_size_for_client(to_physical(width, dpi), to_physical(height, dpi), kStyle, kExStyle, dpi);
  const std::wstring title = to_utf16(settings.title);
  const HWND window = ::CreateWindowExW(kExStyle, kWindowClass, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                        outer.cx, outer.cy, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                                        self.get());
  // On failure `window_` is still empty, so destroying `self` touches no window.
  if (!window) return fail("cannot create the window: " + describe_error(::GetLastError()));
  // Until this line `window_` is empty, so WM_MOVE and WM_SIZE sent during creation dispatch no
  // events.
  self->window_.reset(window);
  // The window is resized only when it landed on a monitor whose DPI differs from the primary one;
  // its position is kept.
  if (const UINT actual = dpi_of_window(window); actual != dpi) {
    dpi = actual;
    outer = outer_size_for_client(to_physical(width, dpi), to_physical(height, dpi), kStyle, kExStyle, dpi);
    ::SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  self->apply_icon();
  ::ShowWindow(window, SW_SHOWNORMAL);
  ::UpdateWindow(window);
  // These become the reference values that later WM_MOVE and WM_SIZE compare against.
  if (auto position = self->outer_position()) self->last_position_ = *position;
  if (auto size = self->inner_size()) self->last_size_ = *size;
  return self;
}

// After this body, `window_`'s own destructor destroys the window. Its final messages then find no
// pointer and go to DefWindowProcW.
NativeWindow::~NativeWindow() {
  // The window no longer reaches this object while it is destroyed.
  if (window_) ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

void NativeWindow::apply_icon() {
  // Without app state or a default icon, no icon is sent.
  const auto state = state_.lock();
  if (!state || !state->context.default_icon) return;
  // `icon_` keeps the icon alive as long as this object; the same icon serves as both the big and
  // the small one.
  icon_ = icon_from_image(*state->context.default_icon);
  if (!icon_) return;  // not a usable image: the window keeps the class's icon
  ::SendMessageW(window_.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
  ::SendMessageW(window_.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
}

void NativeWindow::minimum_track_size(HWND window, MINMAXINFO& limits) const {
  // With no minimum set, the system's own limits stay.
  if (!min_width_ && !min_height_) return;
  // The current DPI and actual styles are used, so the limit follows the monitor: a 400-pixel
  // logical minimum at 144 DPI is 600 physical client pixels plus the frame.
  const UINT dpi = dpi_of_window(window);
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
  // The client limits as outer sizes; each side is its own limit.
  const SIZE outer = outer_size_for_client(min_width_ ? to_physical(*min_width_, dpi) : 0,
                                           min_height_ ? to_physical(*min_height_, dpi) : 0, style, ex_style, dpi);
  // A side without a minimum was passed as 0, and its adjusted value is ignored, so the system's
  // track size stays for that side.
  if (min_width_) limits.ptMinTrackSize.x = outer.cx;
  if (min_height_) limits.ptMinTrackSize.y = outer.cy;
}

void NativeWindow::dispatch(const WindowEvent& event) {
  // Events are dropped once the app state is gone.
  if (const auto state = state_.lock()) dispatch_window_event(*state, *this, event);
}

LRESULT CALLBACK NativeWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE carries the pointer given to CreateWindowExW. Storing it routes this message and
  // every later one to the object; earlier messages, such as WM_GETMINMAXINFO, find no pointer.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<NativeWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // There is no object before WM_NCCREATE or after destruction or WM_NCDESTROY, so the default
  // handling applies.
  if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(window, message, wparam, lparam);
}

LRESULT NativeWindow::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO:
      // Only the minimum track size changes; the other limits stay as the system filled them.
      minimum_track_size(window, *reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_ERASEBKGND:
      if (background_) {
        RECT client{};
        ::GetClientRect(window, &client);
        ::FillRect(reinterpret_cast<HDC>(wparam), &client, background_.get());
        // Returning 1 tells the system the background is erased.
        return 1;
      }
      break;
    case WM_DPICHANGED: {
      // The system's suggestion keeps the logical size on the new monitor.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_MOVE:
      // `window_` is empty during creation and after WM_NCDESTROY, so no Moved event is dispatched
      // then.
      if (window_) {
        if (auto position = outer_position();
            position && (position->x != last_position_.x || position->y != last_position_.y)) {
          // Only a real change dispatches; a repeated WM_MOVE to the same position is dropped.
          last_position_ = *position;
          dispatch(WindowEvent{WindowEvent::Kind::Moved, *position, {}});
        }
      }
      break;
    case WM_SIZE:
      if (window_) {
        // Same rule for Resized: an unchanged client size dispatches nothing.
        if (auto size = inner_size(); size && (size->width != last_size_.width || size->height != last_size_.height)) {
          last_size_ = *size;
          dispatch(WindowEvent{WindowEvent::Kind::Resized, {}, *size});
        }
      }
      break;
    case WM_ACTIVATE:
      // Both WA_ACTIVE and WA_CLICKACTIVE count as focus.
      dispatch(WindowEvent{LOWORD(wparam) == WA_INACTIVE ? WindowEvent::Kind::Unfocused : WindowEvent::Kind::Focused,
                           {}, {}});
      break;
    case WM_CLOSE:
      // The handlers run first, then DefWindowProcW destroys the window regardless of what they
      // did.
      dispatch(WindowEvent{WindowEvent::Kind::CloseRequested, {}, {}});
      break;  // the default destroys the window
    case WM_NCDESTROY: {
      // The window is gone: the core releases this object on a later turn, since the
      // window may have been closed from inside one of its own handlers.
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      // release, not reset: the window is already being destroyed and must not be destroyed twice.
      // The empty `window_` makes every later operation report that the window is closed.
      window_.release();
      const LRESULT result = ::DefWindowProcW(window, message, wparam, lparam);
      // The release callback runs last, after the default handling, because it may end this
      // object's life; only the local `result` is used afterwards.
      if (release_) release_(this, release_context_);
      return result;
    }
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// ---- window operations ----

Result<bool> NativeWindow::is_fullscreen() const {
  // Every operation first checks `window_`, which is empty once the window is destroyed.
  if (!window_) return std::unexpected(closed_error());
  // `fullscreen_` is this object's record, written by set_fullscreen and also read by
  // is_decorated, inner_size and outer_position.
  return win32::is_fullscreen(fullscreen_);
}
Result<void> NativeWindow::set_fullscreen(bool on) {
  if (!window_) return std::unexpected(closed_error());
  return win32::set_fullscreen(window_.get(), fullscreen_, on);
}
Result<bool> NativeWindow::is_maximized() const {
  if (!window_) return std::unexpected(closed_error());
  return win32::is_maximized(window_.get());
}
Result<bool> NativeWindow::is_minimized() const {
  if (!window_) return std::unexpected(closed_error());
  return win32::is_minimized(window_.get());
}
Result<bool> NativeWindow::is_visible() const {
  if (!window_) return std::unexpected(closed_error());
  return win32::is_visible(window_.get());
}
Result<bool> NativeWindow::is_decorated() const {
  if (!window_) return std::unexpected(closed_error());
  return win32::is_decorated(window_.get(), fullscreen_);
}
Result<PhysicalSize> NativeWindow::inner_size() const {
  if (!window_) return std::unexpected(closed_error());
  return win32::inner_size(window_.get(), fullscreen_);
}
Result<PhysicalPosition> NativeWindow::outer_position() const {
  if (!window_) return std::unexpected(closed_error());
  return win32::outer_position(window_.get(), fullscreen_);
}
Result<std::optional<Monitor>> NativeWindow::current_monitor() const {
  if (!window_) return std::unexpected(closed_error());
  return monitor_of_window(window_.get());
}
Result<std::vector<Monitor>> NativeWindow::available_monitors() const {
  if (!window_) return std::unexpected(closed_error());
  return all_monitors();
}
Result<void> NativeWindow::set_decorations(bool on) {
  if (!window_) return std::unexpected(closed_error());
  return win32::set_decorations(window_.get(), on);
}
Result<void> NativeWindow::set_position(PhysicalPosition position) {
  if (!window_) return std::unexpected(closed_error());
  return win32::set_outer_position(window_.get(), position);
}
Result<void> NativeWindow::set_size(PhysicalSize size) {
  if (!window_) return std::unexpected(closed_error());
  // A zero width or height is refused before any system call.
  if (size.width == 0 || size.height == 0) return fail("a window size must not be empty");
  return win32::set_inner_size(window_.get(), size);
}
Result<void> NativeWindow::maximize() {
  if (!window_) return std::unexpected(closed_error());
  return win32::maximize(window_.get());
}
Result<void> NativeWindow::unminimize() {
  if (!window_) return std::unexpected(closed_error());
  return win32::unminimize(window_.get());
}
Result<void> NativeWindow::show() {
  if (!window_) return std::unexpected(closed_error());
  return win32::show(window_.get());
}
Result<void> NativeWindow::set_focus() {
  if (!window_) return std::unexpected(closed_error());
  // Focus goes to a shown window only: activating a hidden one would show it.
  if (!::IsWindowVisible(window_.get())) return {};
  return win32::set_focus(window_.get());
}
Result<void> NativeWindow::close() {
  if (!window_) return std::unexpected(closed_error());
  ::PostMessageW(window_.get(), WM_CLOSE, 0, 0);
  return {};
}
Result<std::string> NativeWindow::title() const {
  if (!window_) return std::unexpected(closed_error());
  // The buffer holds the reported length plus a terminator, then shrinks to the count actually
  // copied. An empty title or a failed copy gives an empty string.
  const int length = ::GetWindowTextLengthW(window_.get());
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(window_.get(), text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return to_utf8(text);
}
Result<double> NativeWindow::scale_factor() const {
  if (!window_) return std::unexpected(closed_error());
  // Example: 120 DPI gives 1.25.
  return static_cast<double>(dpi_of_window(window_.get())) / kDefaultDpi;
}

}  // namespace umbra::win32

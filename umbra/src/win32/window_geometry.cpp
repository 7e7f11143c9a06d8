// Window geometry and state over an HWND: GetWindowRect/GetClientRect, SetWindowPos,
// ShowWindow, and the placement (GetWindowPlacement/SetWindowPlacement) for fullscreen.
#include "win32/window_geometry.hpp"

#include "win32/text.hpp"

namespace umbra::win32 {
namespace {

// Every getter and setter below starts here, so a destroyed handle gives one plain error instead
// of failures from the calls after it.
Result<void> check(HWND window) {
  if (!::IsWindow(window)) return fail("the window is gone");
  return {};
}

// Reads GetLastError at once, so call it directly after the failing call, before anything else can
// change the thread's last error.
std::unexpected<Error> system_failure(const char* what) {
  return fail(std::string(what) + ": " + describe_error(::GetLastError()));
}

// A placement's normal rectangle is in work-area coordinates (unless the window is a tool
// window); the screen rectangle is offset by the work area's corner on its monitor.
RECT normal_rectangle_on_screen(const WINDOWPLACEMENT& placement, LONG_PTR ex_style) {
  RECT rect = placement.rcNormalPosition;
  // A tool window's placement is already in screen coordinates and needs no shift.
  if (ex_style & WS_EX_TOOLWINDOW) return rect;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // With a taskbar 40 pixels wide on the left, rcWork.left - rcMonitor.left is 40 and the
  // rectangle moves 40 pixels right.
  if (::GetMonitorInfoW(::MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) {
    ::OffsetRect(&rect, info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top);
  }
  return rect;
}

}  // namespace

Result<bool> is_maximized(HWND window) {
  if (auto ok = check(window); !ok) return std::unexpected(ok.error());
  return ::IsZoomed(window) != FALSE;
}

Result<bool> is_minimized(HWND window) {
  if (auto ok = check(window); !ok) return std::unexpected(ok.error());
  return ::IsIconic(window) != FALSE;
}

Result<bool> is_visible(HWND window) {
  if (auto ok = check(window); !ok) return std::unexpected(ok.error());
  return ::IsWindowVisible(window) != FALSE;
}

Result<bool> is_decorated(HWND window, const FullscreenMemory& fullscreen) {
  if (auto ok = check(window); !ok) return std::unexpected(ok.error());
  // While fullscreen the live style is a popup with no caption, so the remembered style answers
  // for the window the user will get back.
  const LONG_PTR style = fullscreen.active ? fullscreen.style : ::GetWindowLongPtrW(window, GWL_STYLE);
  return (style & WS_CAPTION) == WS_CAPTION;
}

bool is_fullscreen(const FullscreenMemory& fullscreen) { return fullscreen.active; }

Result<PhysicalSize> inner_size(HWND window, const FullscreenMemory& fullscreen) {
  if (auto ok = check(window); !ok) return std::unexpected(ok.error());
  // While fullscreen the live client area covers the monitor, so the size is the one the window
  // will have when restored.
  if (fullscreen.active) {
    // The client area the remembered frame leaves inside the remembered rectangle.
    RECT outer = fullscreen.placement.rcNormalPosition;
    RECT frame{0, 0, 0, 0};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(fullscreen.style), FALSE, static_cast<DWORD>(fullscreen.ex_style));
    // AdjustWindowRectEx on an empty rectangle gives the frame's total thickness: an 800 by 600
    // rectangle with a frame 16 wide and 39 tall leaves 784 by 561, and a negative result is
    // clamped to zero.
    const LONG width = (outer.right - outer.left) - (frame.right - frame.left);
    const LONG height = (outer.bottom - outer.top) - (frame.bottom - frame.top);
    return PhysicalSize{static_cast<std::uint32_t>(width > 0 ? width : 0),
                        static_cast<std::uint32_t>(height > 0 ? height : 0)};
  }
  RECT client{};
  if (!::GetClientRect(window, &client)) return system_failure("GetClientRect");
  return PhysicalSize{static_cast<std::uint32_t>(client.right - client.left),
                      static_cast<std::uint32_t>(client.bottom - client.top)};
}

Result<PhysicalPosition> outer_position(HWND window, const FullscreenMemory& fullscreen) {
  if (auto ok = check(window); !ok) return std::unexpected(ok.error());
  if (fullscreen.active) {
    // Reports where the window returns to, not its place on the monitor it covers now.
    const RECT rect = normal_rectangle_on_screen(fullscreen.placement, fullscreen.ex_style);
    return PhysicalPosition{rect.left, rect.top};
  }
  RECT rect{};
  if (!::GetWindowRect(window, &rect)) return system_failure("GetWindowRect");
  return PhysicalPosition{rect.left, rect.top};
}

Result<void> set_decorations(HWND window, bool on) {
  if (auto ok = check(window); !ok) return ok;
  LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  style = on ? (style | kDecorationStyle) : (style & ~kDecorationStyle);
  ::SetWindowLongPtrW(window, GWL_STYLE, style);
  // The style change only takes effect on the frame when SWP_FRAMECHANGED makes the system
  // recompute the non-client area.
  if (!::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED)) {
    return system_failure("SetWindowPos");
  }
  return {};
}

Result<void> set_outer_position(HWND window, PhysicalPosition position) {
  if (auto ok = check(window); !ok) return ok;
  if (!::SetWindowPos(window, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return system_failure("SetWindowPos");
  }
  return {};
}

Result<void> set_inner_size(HWND window, PhysicalSize size) {
  if (auto ok = check(window); !ok) return ok;
  // The requested size is the client area; it is grown to the outer size using the window's
  // current style, menu and extended style.
  RECT rect{0, 0, static_cast<LONG>(size.width), static_cast<LONG>(size.height)};
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
  if (!::AdjustWindowRectEx(&rect, style, ::GetMenu(window) != nullptr, ex_style)) {
    return system_failure("AdjustWindowRectEx");
  }
  if (!::SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return system_failure("SetWindowPos");
  }
  return {};
}

Result<void> maximize(HWND window) {
  if (auto ok = check(window); !ok) return ok;
  ::ShowWindow(window, SW_MAXIMIZE);
  return {};
}

Result<void> unminimize(HWND window) {
  if (auto ok = check(window); !ok) return ok;
  // Only a minimized window is restored, so a maximized window that is already shown keeps its
  // maximized state.
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  return {};
}

Result<void> show(HWND window) {
  if (auto ok = check(window); !ok) return ok;
  ::ShowWindow(window, SW_SHOW);
  return {};
}

Result<void> set_focus(HWND window) {
  if (auto ok = check(window); !ok) return ok;
  ::SetForegroundWindow(window);
  ::SetFocus(window);
  return {};
}

Result<void> set_fullscreen(HWND window, FullscreenMemory& fullscreen, bool on) {
  if (auto ok = check(window); !ok) return ok;
  // Asking for the current state does nothing, so a second request to go fullscreen cannot
  // overwrite the remembered style with the popup style.
  if (on == fullscreen.active) return {};
  if (on) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
      return system_failure("GetMonitorInfoW");
    }
    FullscreenMemory before;
    before.style = ::GetWindowLongPtrW(window, GWL_STYLE);
    before.ex_style = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    before.placement.length = sizeof(WINDOWPLACEMENT);
    if (!::GetWindowPlacement(window, &before.placement)) return system_failure("GetWindowPlacement");
    before.active = true;
    // Remembered before the style changes, so the getters above already report the earlier frame
    // while the window covers the monitor.
    fullscreen = before;
    // Leave the maximized state first, so that the system does not keep a maximized
    // window's rectangle over the one given here.
    ::SetWindowLongPtrW(window, GWL_STYLE, (before.style & ~(kDecorationStyle | WS_MAXIMIZE)) | WS_POPUP);
    const RECT& area = monitor.rcMonitor;
    // Uses the monitor rectangle, not the work area, so the window also covers the taskbar.
    if (!::SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                        SWP_NOOWNERZORDER | SWP_FRAMECHANGED)) {
      return system_failure("SetWindowPos");
    }
    return {};
  }
  FullscreenMemory before = fullscreen;
  // Cleared before restoring, so the getters read the live window again even if a restoring call
  // below fails.
  fullscreen = FullscreenMemory{};
  // The placement would show a hidden window; it stays hidden.
  if (!(before.style & WS_VISIBLE)) before.placement.showCmd = SW_HIDE;
  ::SetWindowLongPtrW(window, GWL_STYLE, before.style);
  ::SetWindowLongPtrW(window, GWL_EXSTYLE, before.ex_style);
  // The placement brings back the normal rectangle and the shown state, which can be maximized;
  // the following SetWindowPos then applies the restored styles to the frame.
  if (!::SetWindowPlacement(window, &before.placement)) return system_failure("SetWindowPlacement");
  if (!::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED)) {
    return system_failure("SetWindowPos");
  }
  return {};
}

}  // namespace umbra::win32

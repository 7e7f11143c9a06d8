// Display scaling through the newest interface the system offers: each one is looked up at
// run time and the next older one taken when it is missing.
#include "win32/dpi.hpp"

#include <cmath>

#include "win32/system_function.hpp"

namespace umbra::win32 {
namespace {

// DPI_AWARENESS_CONTEXT values.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
// become_dpi_aware tries the version 2 context first and falls back to this one.
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
constexpr int kProcessPerMonitorDpiAware = 2;  // PROCESS_DPI_AWARENESS
constexpr int kMonitorDpiEffective = 0;        // MONITOR_DPI_TYPE

// The last resort for every DPI query: the screen's horizontal DPI, or 96 when there is no device
// context or the value is not positive.
UINT dpi_of_screen() {
  const HDC screen = ::GetDC(nullptr);
  if (!screen) return kDefaultDpi;
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

UINT dpi_of_monitor(HMONITOR monitor) {
  using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  if (monitor) {
    // shcore.dll may not be loaded in the process yet. It is loaded here before its function is
    // looked up, and it stays loaded.
    if (!::GetModuleHandleW(L"shcore.dll")) ::LoadLibraryW(L"shcore.dll");
    if (const auto get = system_function<GetDpiForMonitor>(L"shcore.dll", "GetDpiForMonitor")) {
      UINT x = 0, y = 0;
      // Only the horizontal DPI is used. A failing call or a zero result falls through to the
      // screen DPI.
      if (SUCCEEDED(get(monitor, kMonitorDpiEffective, &x, &y)) && x > 0) return x;
    }
  }
  return dpi_of_screen();
}

}  // namespace

void become_dpi_aware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  if (const auto set = system_function<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    // Fallback chain: the version 2 context, then version 1, then the shcore call, and finally the
    // system-wide awareness.
    if (set(kPerMonitorAwareV2) || set(kPerMonitorAware)) return;
  }
  using SetAwareness = HRESULT(WINAPI*)(int);
  if (!::GetModuleHandleW(L"shcore.dll")) ::LoadLibraryW(L"shcore.dll");
  if (const auto set = system_function<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
    if (SUCCEEDED(set(kProcessPerMonitorDpiAware))) return;
  }
  ::SetProcessDPIAware();
}

UINT dpi_of_window(HWND window) {
  if (!window) return dpi_of_primary_monitor();
  using GetDpiForWindow = UINT(WINAPI*)(HWND);
  if (const auto get = system_function<GetDpiForWindow>(L"user32.dll", "GetDpiForWindow")) {
    // A zero result falls through to the monitor lookup.
    if (const UINT dpi = get(window); dpi > 0) return dpi;
  }
  return dpi_of_monitor(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

UINT dpi_of_primary_monitor() {
  return dpi_of_monitor(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

std::int32_t to_physical(double logical, UINT dpi) {
  // Example: 800 logical pixels at 144 DPI is 800 * 144 / 96 = 1200. lround rounds halves away
  // from zero, so 10.5 at 96 DPI becomes 11.
  return static_cast<std::int32_t>(std::lround(logical * dpi / kDefaultDpi));
}

SIZE outer_size_for_client(LONG width, LONG height, DWORD style, DWORD ex_style, UINT dpi) {
  RECT rect{0, 0, width, height};
  using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  const auto adjust = system_function<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
  // The DPI-aware adjustment is preferred. When it is missing or fails, the older call adds the
  // frame for the system DPI. No menu bar is counted in either case.
  if (!adjust || !adjust(&rect, style, FALSE, ex_style, dpi)) ::AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  // The rectangle starts at 0,0, so after adjustment left and top are negative frame widths, and
  // each difference is the full outer size.
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace umbra::win32

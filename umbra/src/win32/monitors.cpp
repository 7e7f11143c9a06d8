// Monitors (MonitorFromWindow, EnumDisplayMonitors, GetMonitorInfoW) and display settings
// (EnumDisplaySettingsW with ENUM_CURRENT_SETTINGS on a monitor's device name).
#include "win32/monitors.hpp"

#include <shellscalingapi.h>

#include <string>

#include "win32/text.hpp"

namespace umbra::win32 {

// This keeps the dmSize given to EnumDisplaySettingsW equal to the size of the structure it fills.
static_assert(sizeof(DEVMODEW) == kDisplaySettingsRecordSize);

std::uint32_t refresh_rate_of(std::wstring_view device) {
  // The view need not end in a NUL; copying it into a wstring gives c_str a terminator.
  const std::wstring name(device);  // NUL-terminated
  DEVMODEW settings{};
  settings.dmSize = kDisplaySettingsRecordSize;
  if (!::EnumDisplaySettingsW(name.c_str(), ENUM_CURRENT_SETTINGS, &settings)) return 0;
  return settings.dmDisplayFrequency;
}

std::optional<Monitor> describe_monitor(HMONITOR handle) {
  if (!handle) return std::nullopt;
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!::GetMonitorInfoW(handle, &info)) return std::nullopt;
  Monitor monitor;
  // szDevice is a fixed array; wcsnlen stops at CCHDEVICENAME even if no terminator is found.
  const std::wstring_view device(info.szDevice, ::wcsnlen(info.szDevice, CCHDEVICENAME));
  // An empty device name leaves the name and refresh rate at Monitor's defaults.
  if (!device.empty()) {
    monitor.name = to_utf8(device);
    monitor.refresh_hz = refresh_rate_of(device);
  }
  const RECT& area = info.rcMonitor;
  monitor.position = {area.left, area.top};
  // The right and bottom edges are exclusive, so a monitor spanning 1920 to 3840 is 1920 pixels
  // wide.
  monitor.size = {static_cast<std::uint32_t>(area.right - area.left),
                  static_cast<std::uint32_t>(area.bottom - area.top)};
  UINT dpi_x = 0, dpi_y = 0;
  // The scale is the effective DPI over 96, so 144 DPI gives 1.5. On failure scale_factor keeps
  // its default.
  if (::GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y) == S_OK && dpi_x > 0) {
    monitor.scale_factor = dpi_x / 96.0;
  }
  return monitor;
}

Result<std::optional<Monitor>> monitor_of_window(HWND window) {
  if (!::IsWindow(window)) return fail("not a window");
  return describe_monitor(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

Result<std::vector<Monitor>> all_monitors() {
  std::vector<Monitor> monitors;
  // A capture-less lambda converts to the enumeration callback; the vector travels through LPARAM.
  // Returning TRUE keeps enumerating, and monitors that cannot be described are simply skipped.
  const auto add = [](HMONITOR handle, HDC, RECT*, LPARAM data) -> BOOL {
    if (auto monitor = describe_monitor(handle)) {
      reinterpret_cast<std::vector<Monitor>*>(data)->push_back(std::move(*monitor));
    }
    return TRUE;
  };
  if (!::EnumDisplayMonitors(nullptr, nullptr, add, reinterpret_cast<LPARAM>(&monitors))) {
    return fail("cannot list the monitors: " + describe_error(::GetLastError()));
  }
  return monitors;
}

std::uint32_t display_hz(HWND window) {
  auto monitor = monitor_of_window(window);
  // Each failure (not a window, no monitor, no device name) gives 0. The UTF-8 name is turned back
  // into UTF-16 to query the settings.
  if (!monitor || !*monitor || !(*monitor)->name) return 0;
  return refresh_rate_of(to_utf16(*(*monitor)->name));
}

}  // namespace umbra::win32

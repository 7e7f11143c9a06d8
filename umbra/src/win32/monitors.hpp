#pragma once
// Monitors and their display settings: the monitor a window is on, every monitor, and
// the refresh rate of a display device.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "umbra/error.hpp"
#include "umbra/window.hpp"

namespace umbra::win32 {

// The size that EnumDisplaySettingsW is told its record has.
inline constexpr WORD kDisplaySettingsRecordSize = 220;

// The current refresh rate of the display device `device` in Hz, exactly as the system
// reports it, or 0 when the system cannot report its current settings.
std::uint32_t refresh_rate_of(std::wstring_view device);

// The monitor as the shell describes it: its device name, its rectangle in physical
// pixels, its scale and its refresh rate. Nothing when the system does not know it.
std::optional<Monitor> describe_monitor(HMONITOR monitor);

// The monitor `window` is on (the nearest one when it is on none), or nothing.
Result<std::optional<Monitor>> monitor_of_window(HWND window);

// Every monitor of the desktop.
Result<std::vector<Monitor>> all_monitors();

// The refresh rate of the monitor `window` is on now, or 0 when any step fails.
std::uint32_t display_hz(HWND window);

}  // namespace umbra::win32

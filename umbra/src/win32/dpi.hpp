#pragma once
// Display scaling: the process follows each monitor's own scale, and windows are sized in
// logical pixels (96 per inch) times their monitor's scale.
#include <windows.h>

#include <cstdint>

namespace umbra::win32 {

inline constexpr UINT kDefaultDpi = 96;

// Makes the process aware of each monitor's scale: per-monitor (version 2) where the system
// has it, else per-monitor, else the system's scale. Called before any window exists.
void become_dpi_aware();

// The dots per inch of the monitor `window` is on; of the primary monitor for null.
UINT dpi_of_window(HWND window);
UINT dpi_of_primary_monitor();

// `logical` pixels at `dpi`, rounded to the nearest physical pixel.
std::int32_t to_physical(double logical, UINT dpi);

// The outer size of a window whose client area is `width` x `height` at `dpi`.
SIZE outer_size_for_client(LONG width, LONG height, DWORD style, DWORD ex_style, UINT dpi);

}  // namespace umbra::win32

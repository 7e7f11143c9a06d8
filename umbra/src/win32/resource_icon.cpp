// An icon resource as RGBA pixels: LoadImageW picks the group's image for the size, GetIconInfo
// gives its colour and mask bitmaps, GetDIBits reads them. Every handle has one owner, so each
// is released exactly once on every path.

#include <algorithm>
#include <cstdio>
#include <string>

#include "win32/handles.hpp"
#include "win32/resource_icon.hpp"
#include "win32/text.hpp"

namespace umbra::win32 {
namespace {

std::string hresult_text(HRESULT code, const std::string& text) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  return std::string("HRESULT ") + hex + ": " + text;
}

// The error of a failed call, from the thread's last error when the system set one.
Error last_error(const std::string& otherwise) {
  const DWORD code = ::GetLastError();
  if (code != ERROR_SUCCESS) return Error{hresult_text(HRESULT_FROM_WIN32(code), describe_error(code))};
  return Error{hresult_text(E_FAIL, otherwise)};
}

}  // namespace

Result<std::vector<std::uint8_t>> read_bitmap_rows(HBITMAP bitmap, std::uint32_t width,
                                                   std::uint32_t height) {
  std::vector<std::uint8_t> rows(std::size_t{width} * height * 4, 0);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // the first row is the top row
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const UniqueDc dc(::CreateCompatibleDC(nullptr));
  ::SetLastError(ERROR_SUCCESS);
  const int lines = ::GetDIBits(dc.get(), bitmap, 0, height, rows.data(), &info, DIB_RGB_COLORS);
  if (lines < 0 || static_cast<std::uint32_t>(lines) != height) {
    return std::unexpected(last_error("GetDIBits copied " + std::to_string(lines) + " of " +
                                      std::to_string(height) + " scan lines"));
  }
  return rows;
}

Result<IconImage> load_icon_image(HMODULE module, const wchar_t* resource, std::int32_t width,
                                  std::int32_t height) {
  ::SetLastError(ERROR_SUCCESS);
  const UniqueIcon icon(static_cast<HICON>(::LoadImageW(module, resource, IMAGE_ICON, width, height, 0)));
  if (!icon) return std::unexpected(last_error("LoadImageW found no icon"));
  ICONINFO parts{};
  if (!::GetIconInfo(icon.get(), &parts)) return std::unexpected(last_error("GetIconInfo failed"));
  const UniqueBitmap colour(parts.hbmColor);
  const UniqueBitmap mask(parts.hbmMask);
  if (!colour) {
    return std::unexpected(
        Error{hresult_text(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), "monochrome icons are not supported")});
  }
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  auto pixels = read_bitmap_rows(colour.get(), w, h);
  if (!pixels) return std::unexpected(pixels.error());
  bool any_alpha = false;
  for (std::size_t i = 3; i < pixels->size(); i += 4) any_alpha = any_alpha || (*pixels)[i] != 0;
  if (!any_alpha) {
    // The transparency is in the AND mask: black is opaque, white transparent.
    auto mask_rows = read_bitmap_rows(mask.get(), w, h);
    if (!mask_rows) return std::unexpected(mask_rows.error());
    const std::size_t count = std::min(pixels->size(), mask_rows->size()) / 4;
    for (std::size_t i = 0; i < count; ++i) (*pixels)[i * 4 + 3] = (*mask_rows)[i * 4] == 0 ? 255 : 0;
  }
  for (std::size_t i = 0; i + 3 < pixels->size(); i += 4) std::swap((*pixels)[i], (*pixels)[i + 2]);
  return IconImage{std::move(*pixels), w, h};
}

Result<IconImage> load_executable_icon(std::uint16_t resource_id, std::int32_t fallback_side) {
  int width = ::GetSystemMetrics(SM_CXICON);
  if (width < 1) width = fallback_side;
  int height = ::GetSystemMetrics(SM_CYICON);
  if (height < 1) height = fallback_side;
  const HMODULE module = ::GetModuleHandleW(nullptr);
  if (!module) return fail("the executable's module is not known");
  return load_icon_image(module, MAKEINTRESOURCEW(resource_id), width, height);
}

}  // namespace umbra::win32

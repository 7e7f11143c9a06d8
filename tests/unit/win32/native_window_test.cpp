// A shell window on Win32: its client size, its minimum size with each side on its own, its
// background colour, its icon, and the events it gives the core.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/app_state.hpp"
#include "win32/handles.hpp"
#include "win32/native_window.hpp"
#include "win32/resource_icon.hpp"
#include "win32/window_icon.hpp"

namespace {

namespace w32 = umbra::win32;

// Sized to fit the test display (1024 x 768 at 96 dots per inch); the end-to-end tests
// open the client's own window at its own size.
umbra::WindowBuilder::Settings main_settings() {
  // The minimum width and height are larger than the 800 x 500 inner size, yet the first test
  // still expects an 800 x 500 client area. The minimums only come into play through
  // WM_GETMINMAXINFO, which MinimumClientSizeIsTwoSeparateLimits sends itself.
  umbra::WindowBuilder::Settings settings;
  settings.label = "main";
  settings.title = "Zintu";
  settings.inner_size = umbra::LogicalSize{800, 500};
  settings.min_width = 1024;
  settings.min_height = 600;
  // ErasesItsBackgroundWithItsColour expects 0x07060B in each pixel of a 32-bit DIB, whose bytes
  // hold blue, green and red from low to high, so 7, 6, 11 here means red 7, green 6, blue 11.
  settings.background = umbra::Color{7, 6, 11, 255};
  return settings;
}

// A 4 x 2 image: opaque red, half-transparent green, transparent blue, opaque white; then
// the same row again.
umbra::IconImage small_image() {
  umbra::IconImage image;
  image.width = 4;
  image.height = 2;
  // Sixteen bytes hold four RGBA pixels with alphas 255, 128, 0 and 255. Only the third pixel is
  // fully transparent, which is the single column the mask test expects to be white.
  const std::uint8_t row[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
  // Appending the row twice gives 4 * 2 * 4 = 32 bytes, exactly width * height * 4;
  // UnusableImagesMakeNoIcon drops one byte of this to get an image that is refused.
  for (int i = 0; i < 2; ++i) image.pixels.insert(image.pixels.end(), std::begin(row), std::end(row));
  return image;
}

// Collects every Window pointer the release callback receives, so a test can check that closing
// hands back its own window exactly once.
struct Released {
  std::vector<umbra::Window*> windows;
};

// The release callback is a plain function plus a void* context, so it cannot capture anything;
// the Released pointer rides in as that context, and with the default null it records nothing. A
// failed create is reported as a test failure and turned into nullptr, so callers only need
// ASSERT_TRUE on the pointer.
std::unique_ptr<w32::NativeWindow> make_window(const std::shared_ptr<umbra::AppState>& state,
                                               const umbra::WindowBuilder::Settings& settings,
                                               Released* released = nullptr) {
  auto made = w32::NativeWindow::create(
      state, settings,
      [](umbra::Window* window, void* context) {
        if (context) static_cast<Released*>(context)->windows.push_back(window);
      },
      released);
  if (!made) ADD_FAILURE() << made.error().message;
  return made ? std::move(*made) : nullptr;
}

// Returns the outer size that holds a width x height client area under the window's current style
// and extended style, with no menu. ptMinTrackSize is given in these outer terms, not as a client
// size.
SIZE outer_for(LONG width, LONG height, HWND window) {
  RECT rect{0, 0, width, height};
  ::AdjustWindowRectEx(&rect, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

TEST(NativeWindow, OpensShownWithItsTitleAndClientSize) {
  auto state = std::make_shared<umbra::AppState>();
  const auto window = make_window(state, main_settings());
  ASSERT_TRUE(window);
  RECT client{};
  ASSERT_TRUE(::GetClientRect(window->handle(), &client));
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 500);
  EXPECT_TRUE(::IsWindowVisible(window->handle()));
  EXPECT_EQ(window->title().value_or(""), "Zintu");
  // A factor of 1.0 follows from the 96 dots per inch of the test display.
  EXPECT_EQ(window->scale_factor().value_or(0), 1.0);
  const auto size = window->inner_size();
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 800u);
  EXPECT_EQ(size->height, 500u);
}

TEST(NativeWindow, MinimumClientSizeIsTwoSeparateLimits) {
  struct Case {
    const char* name;
    std::optional<double> min_width, min_height;
  };
  for (const Case& c : {Case{"both", 1024, 600}, Case{"width only", 1024, std::nullopt},
                        Case{"height only", std::nullopt, 600}, Case{"none", std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    auto settings = main_settings();
    settings.min_width = c.min_width;
    settings.min_height = c.min_height;
    auto state = std::make_shared<umbra::AppState>();
    const auto window = make_window(state, settings);
    ASSERT_TRUE(window);
    // The sentinel 11 x 13 matches no real size, so an axis the window leaves alone still reads 11
    // or 13 afterwards; this is how "no limit" is told apart from a limit.
    MINMAXINFO untouched{};
    untouched.ptMinTrackSize = {11, 13};
    MINMAXINFO limits = untouched;
    ::SendMessageW(window->handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // 1024 x 600 are the minimums used by every case that sets one.
    const SIZE outer = outer_for(1024, 600, window->handle());
    // Each limit is the outer size that holds that client size.
    EXPECT_EQ(limits.ptMinTrackSize.x, c.min_width ? outer.cx : 11);
    EXPECT_EQ(limits.ptMinTrackSize.y, c.min_height ? outer.cy : 13);
  }
}

TEST(NativeWindow, ErasesItsBackgroundWithItsColour) {
  auto state = std::make_shared<umbra::AppState>();
  const auto window = make_window(state, main_settings());
  ASSERT_TRUE(window);
  const w32::UniqueDc dc(::CreateCompatibleDC(nullptr));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 800;
  // A negative height makes the DIB top-down, so row y starts at index 800 * y and index 0 is the
  // top-left pixel.
  info.bmiHeader.biHeight = -500;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  // CreateDIBSection hands back the pixel memory in bits, so the pixels can be read straight after
  // the erase without a GetDIBits call.
  const w32::UniqueBitmap target(::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  ASSERT_TRUE(target);
  // The previous bitmap is kept so it can be selected back before target is destroyed.
  const HGDIOBJ old = ::SelectObject(dc.get(), target.get());
  // A nonzero result is how a window procedure reports that it erased the background.
  EXPECT_NE(::SendMessageW(window->handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.get()), 0), 0);
  ::GdiFlush();
  ::SelectObject(dc.get(), old);
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  // Three samples: the first pixel, the middle pixel (row 250, column 400) and the last pixel.
  for (std::size_t at : {std::size_t{0}, std::size_t{800 * 250 + 400}, std::size_t{800 * 500 - 1}}) {
    // Only the three colour bytes are compared; the top byte is masked off.
    EXPECT_EQ(pixels[at] & 0xFFFFFF, 0x07060Bu) << at;
  }
}

// Setting the image on the shared context before creating the window is what gives the window its
// icons; the loop then expects the same image for both ICON_BIG and ICON_SMALL.
TEST(NativeWindow, CarriesTheDefaultIconOfTheContext) {
  auto state = std::make_shared<umbra::AppState>();
  state->context.default_icon = small_image();
  const auto window = make_window(state, main_settings());
  ASSERT_TRUE(window);
  for (WPARAM kind : {ICON_BIG, ICON_SMALL}) {
    const auto icon = reinterpret_cast<HICON>(::SendMessageW(window->handle(), WM_GETICON, kind, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    // GetIconInfo returns new colour and mask bitmaps that the caller must delete, which is why
    // both are wrapped even though only the colour bitmap is read.
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    const w32::UniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
    const auto rows = w32::read_bitmap_rows(colour.get(), 4, 2);
    ASSERT_TRUE(rows);
    // Back as B, G, R, A.
    const auto image = small_image();
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
      // Red and blue swap places: the first pixel, RGBA 255, 0, 0, 255, reads back as 0, 0, 255,
      // 255.
      EXPECT_EQ((*rows)[i + 0], image.pixels[i + 2]) << i;
      EXPECT_EQ((*rows)[i + 1], image.pixels[i + 1]) << i;
      EXPECT_EQ((*rows)[i + 2], image.pixels[i + 0]) << i;
      EXPECT_EQ((*rows)[i + 3], image.pixels[i + 3]) << i;
    }
  }
}

TEST(NativeWindow, IconMaskIsTransparentWhereAlphaIsZero) {
  const w32::UniqueIcon icon = w32::icon_from_image(small_image());
  ASSERT_TRUE(icon);
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(icon.get(), &info));
  const w32::UniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
  const auto rows = w32::read_bitmap_rows(mask.get(), 4, 2);
  ASSERT_TRUE(rows);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Mask rows are read as four bytes per pixel, and the first byte of each tells white from
      // black. Only x == 2, the alpha-0 blue pixel, should be white; the green pixel at alpha 128
      // stays opaque in the mask.
      const bool transparent = (*rows)[(y * 4 + x) * 4] != 0;  // white in the AND mask
      EXPECT_EQ(transparent, x == 2) << x << "," << y;
    }
  }
}

TEST(NativeWindow, UnusableImagesMakeNoIcon) {
  // Zero width, zero height and no pixels.
  umbra::IconImage empty;
  EXPECT_FALSE(w32::icon_from_image(empty));
  umbra::IconImage short_pixels = small_image();
  // This leaves 31 bytes where 4 x 2 pixels need 32.
  short_pixels.pixels.pop_back();
  EXPECT_FALSE(w32::icon_from_image(short_pixels));
}

TEST(NativeWindow, ClosingAsksFirstThenReleasesTheWindow) {
  // A plugin that records the kind of every window event it is given.
  struct Events final : umbra::Plugin {
    std::vector<umbra::WindowEvent::Kind> seen;
    std::string_view name() const override { return "events"; }
    umbra::Result<void> setup(umbra::AppHandle&, const nlohmann::json&) override { return {}; }
    void on_window_event(umbra::Window&, const umbra::WindowEvent& event) override { seen.push_back(event.kind); }
  };
  auto state = std::make_shared<umbra::AppState>();
  auto events = std::make_unique<Events>();
  // The raw pointer is taken before ownership moves into state->plugins, so the events can still
  // be read afterwards; it stays valid for as long as state lives.
  Events* seen = events.get();
  state->plugins.push_back(std::move(events));
  Released released;
  const auto window = make_window(state, main_settings(), &released);
  ASSERT_TRUE(window);
  // Events from creation are dropped, so only those caused by WM_CLOSE are counted.
  seen->seen.clear();
  ::SendMessageW(window->handle(), WM_CLOSE, 0, 0);
  // CloseRequested has to appear among the events; it need not be the only one.
  EXPECT_NE(std::find(seen->seen.begin(), seen->seen.end(), umbra::WindowEvent::Kind::CloseRequested),
            seen->seen.end());
  EXPECT_EQ(released.windows, std::vector<umbra::Window*>{window.get()});
  // The NativeWindow object is still alive here, but once its window has been destroyed its
  // queries answer with errors.
  EXPECT_FALSE(window->inner_size());  // the window is gone
}

}  // namespace

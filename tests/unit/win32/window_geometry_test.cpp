// A Win32 window's geometry and state, read and changed directly and through the
// window-state store (restore, then the update rule at a close request).
#include <gtest/gtest.h>
#include <windows.h>

#include "umbra/plugins/window_state.hpp"
#include "win32/handles.hpp"
#include "win32/monitors.hpp"
#include "win32/window_geometry.hpp"

namespace {

namespace w32 = umbra::win32;
namespace ws = umbra::window_state;
using umbra::PhysicalPosition;
using umbra::PhysicalSize;

// The shell's window operations over one HWND, as a Win32 window class will offer them.
class TestWindow final : public umbra::Window {
 public:
  // The predefined STATIC class needs no registration. Without WS_VISIBLE the window starts
  // hidden, which the first test checks; 100, 50 and 400 x 300 are outer coordinates.
  TestWindow()
      : window_(::CreateWindowExW(0, L"STATIC", L"geometry", WS_OVERLAPPEDWINDOW, 100, 50, 400, 300, nullptr,
                                  nullptr, ::GetModuleHandleW(nullptr), nullptr)) {}
  HWND hwnd() const { return window_.get(); }

  const std::string& label() const override { return label_; }
  // Fullscreen state is kept in fullscreen_ and not in the HWND, so the queries that take it can
  // answer from the remembered geometry while the window covers a monitor.
  umbra::Result<bool> is_fullscreen() const override { return w32::is_fullscreen(fullscreen_); }
  umbra::Result<void> set_fullscreen(bool on) override { return w32::set_fullscreen(hwnd(), fullscreen_, on); }
  umbra::Result<bool> is_maximized() const override { return w32::is_maximized(hwnd()); }
  umbra::Result<bool> is_minimized() const override { return w32::is_minimized(hwnd()); }
  umbra::Result<bool> is_visible() const override { return w32::is_visible(hwnd()); }
  umbra::Result<bool> is_decorated() const override { return w32::is_decorated(hwnd(), fullscreen_); }
  umbra::Result<PhysicalSize> inner_size() const override { return w32::inner_size(hwnd(), fullscreen_); }
  umbra::Result<PhysicalPosition> outer_position() const override { return w32::outer_position(hwnd(), fullscreen_); }
  umbra::Result<std::optional<umbra::Monitor>> current_monitor() const override { return w32::monitor_of_window(hwnd()); }
  umbra::Result<std::vector<umbra::Monitor>> available_monitors() const override { return w32::all_monitors(); }
  umbra::Result<void> set_decorations(bool on) override { return w32::set_decorations(hwnd(), on); }
  umbra::Result<void> set_position(PhysicalPosition p) override { return w32::set_outer_position(hwnd(), p); }
  umbra::Result<void> set_size(PhysicalSize s) override { return w32::set_inner_size(hwnd(), s); }
  umbra::Result<void> maximize() override { return w32::maximize(hwnd()); }
  umbra::Result<void> unminimize() override { return w32::unminimize(hwnd()); }
  umbra::Result<void> show() override { return w32::show(hwnd()); }
  umbra::Result<void> set_focus() override { return w32::set_focus(hwnd()); }
  umbra::Result<void> close() override { return {}; }
  std::string url() const override { return {}; }

  // The real outer rectangle on screen. Unlike outer_position, it is not replaced by the
  // remembered geometry while fullscreen.
  RECT rect() const {
    RECT r{};
    ::GetWindowRect(hwnd(), &r);
    return r;
  }

 private:
  std::string label_ = "main";
  // Destroys the HWND when the TestWindow ends; AGoneWindowAnswersErrors depends on this.
  w32::UniqueWindow window_;
  w32::FullscreenMemory fullscreen_;
};

TEST(WindowGeometry, ReadsAndSetsSizePositionAndState) {
  TestWindow window;
  ASSERT_TRUE(window.hwnd());
  EXPECT_EQ(window.is_visible(), false);
  EXPECT_EQ(window.is_decorated(), true);
  // set_size sets the client area, while set_position moves the outer corner; the reads below use
  // the same two measures.
  ASSERT_TRUE(window.set_size({640, 480}));
  ASSERT_TRUE(window.set_position({120, 70}));
  EXPECT_EQ(window.inner_size()->width, 640u);
  EXPECT_EQ(window.inner_size()->height, 480u);
  EXPECT_EQ(window.outer_position()->x, 120);
  EXPECT_EQ(window.outer_position()->y, 70);

  ASSERT_TRUE(window.show());
  EXPECT_EQ(window.is_visible(), true);
  ::ShowWindow(window.hwnd(), SW_MINIMIZE);
  EXPECT_EQ(window.is_minimized(), true);
  ASSERT_TRUE(window.unminimize());
  EXPECT_EQ(window.is_minimized(), false);
  ASSERT_TRUE(window.maximize());
  EXPECT_EQ(window.is_maximized(), true);
  ::ShowWindow(window.hwnd(), SW_RESTORE);
  EXPECT_EQ(window.is_maximized(), false);
  EXPECT_EQ(window.inner_size()->width, 640u);

  ASSERT_TRUE(window.set_decorations(false));
  EXPECT_EQ(window.is_decorated(), false);
  ASSERT_TRUE(window.set_decorations(true));
  EXPECT_EQ(window.is_decorated(), true);
}

TEST(WindowGeometry, FullscreenCoversTheMonitorAndKeepsTheWindowsOwnGeometryApart) {
  // Covers entering fullscreen from a normal window and from a maximized one.
  for (const bool maximized : {false, true}) {
    TestWindow window;
    ASSERT_TRUE(window.set_size({640, 480}));
    ASSERT_TRUE(window.set_position({120, 70}));
    ASSERT_TRUE(window.show());
    if (maximized) {
      ASSERT_TRUE(window.maximize());
    }

    ASSERT_TRUE(window.set_fullscreen(true));
    EXPECT_EQ(window.is_fullscreen(), true);
    const auto monitor = window.current_monitor();
    ASSERT_TRUE(monitor && *monitor);
    const RECT covered = window.rect();
    EXPECT_EQ(covered.left, (*monitor)->position.x);
    EXPECT_EQ(covered.top, (*monitor)->position.y);
    // The real rectangle covers the whole monitor, while the queries below still answer 640 x 480
    // at 120, 70 from the remembered geometry.
    EXPECT_EQ(static_cast<std::uint32_t>(covered.right - covered.left), (*monitor)->size.width);
    EXPECT_EQ(static_cast<std::uint32_t>(covered.bottom - covered.top), (*monitor)->size.height);
    LONG_PTR style = ::GetWindowLongPtrW(window.hwnd(), GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, 0) << "no frame while fullscreen";
    // The remembered geometry, not the monitor's.
    EXPECT_EQ(window.inner_size()->width, 640u);
    EXPECT_EQ(window.inner_size()->height, 480u);
    EXPECT_EQ(window.outer_position()->x, 120);
    EXPECT_EQ(window.outer_position()->y, 70);
    // Decorated still reads true, as it reports the remembered decorations and not the captionless
    // fullscreen style.
    EXPECT_EQ(window.is_decorated(), true);

    ASSERT_TRUE(window.set_fullscreen(false));
    EXPECT_EQ(window.is_fullscreen(), false);
    // Leaving fullscreen brings back the maximized state that was there before.
    EXPECT_EQ(window.is_maximized(), maximized);
    EXPECT_EQ(window.is_decorated(), true);
    // Size and position are only compared for the normal window, because a maximized window's
    // geometry follows the monitor.
    if (!maximized) {
      EXPECT_EQ(window.inner_size()->width, 640u);
      EXPECT_EQ(window.outer_position()->x, 120);
    }
  }
}

TEST(WindowGeometry, TheStoreRestoresAMaximizedRecordAtItsPreviousPlaceAndSize) {
  TestWindow window;
  ws::StateStore store;
  ws::WindowSnapshot record;
  record.width = 500;
  record.height = 350;
  record.x = 200;
  record.y = 100;
  record.prev_x = 30;
  record.prev_y = 40;
  // prev_x and prev_y are the place the window returns to when restored from maximized, as the
  // reads after SW_RESTORE show; the record's x and y are not where it lands.
  record.maximized = true;
  store.load({{"main", record}});
  // Restoring shows the hidden window and maximizes it.
  store.restore(window);
  EXPECT_EQ(window.is_maximized(), true);
  EXPECT_EQ(window.is_visible(), true);
  ::ShowWindow(window.hwnd(), SW_RESTORE);
  EXPECT_EQ(window.outer_position()->x, 30);
  EXPECT_EQ(window.outer_position()->y, 40);
  EXPECT_EQ(window.inner_size()->width, 500u);
  EXPECT_EQ(window.inner_size()->height, 350u);

  // At a close request while maximized or fullscreen, only the flags are refreshed.
  ASSERT_TRUE(window.maximize());
  // While maximized, update_from keeps the stored 500 width instead of taking the maximized size.
  ASSERT_TRUE(store.update_from(window));
  EXPECT_EQ(store.find("main")->width, 500u);
  EXPECT_TRUE(store.find("main")->maximized);
  ::ShowWindow(window.hwnd(), SW_RESTORE);
  // Going fullscreen from the restored state turns the fullscreen flag on and the maximized flag
  // off, while the stored size stays 500.
  ASSERT_TRUE(window.set_fullscreen(true));
  ASSERT_TRUE(store.update_from(window));
  EXPECT_EQ(store.find("main")->width, 500u);
  EXPECT_EQ(store.find("main")->x, 30);
  EXPECT_TRUE(store.find("main")->fullscreen);
  EXPECT_FALSE(store.find("main")->maximized);
}

TEST(WindowGeometry, ARecordOnNoMonitorKeepsThePositionButGetsItsSize) {
  TestWindow window;
  const PhysicalPosition before = *window.outer_position();
  ws::StateStore store;
  ws::WindowSnapshot record;
  record.width = 450;
  record.height = 250;
  // 50000, 50000 lies on no monitor of the 1024 x 768 test display, so restore skips the position
  // but still applies the size.
  record.x = 50'000;
  record.y = 50'000;
  store.load({{"main", record}});
  store.restore(window);
  EXPECT_EQ(window.outer_position()->x, before.x);
  EXPECT_EQ(window.outer_position()->y, before.y);
  EXPECT_EQ(window.inner_size()->width, 450u);
  EXPECT_EQ(window.inner_size()->height, 250u);
}

TEST(WindowGeometry, AGoneWindowAnswersErrors) {
  HWND gone = nullptr;
  {
    TestWindow window;
    // Only the handle value survives the block; TestWindow's destruction has already destroyed the
    // window.
    gone = window.hwnd();
  }
  // A default FullscreenMemory means not fullscreen, so these calls query the HWND itself, and the
  // stale handle makes each of them fail.
  const w32::FullscreenMemory none;
  EXPECT_FALSE(w32::is_maximized(gone));
  EXPECT_FALSE(w32::inner_size(gone, none));
  EXPECT_FALSE(w32::outer_position(gone, none));
  EXPECT_FALSE(w32::set_inner_size(gone, {10, 10}));
}

}  // namespace

// Display settings of a window's monitor, and the opener's hand-off to the default handler.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "child_process.hpp"
#include "win32/handles.hpp"
#include "win32/monitors.hpp"
#include "win32/opener_shell.hpp"
#include "win32/text.hpp"

namespace {

using umbra::win32::UniqueWindow;

// A STATIC window without WS_VISIBLE, so it is never shown. UniqueWindow destroys it when it goes
// out of scope.
UniqueWindow probe_window() {
  return UniqueWindow(::CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                                        nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr));
}

// The refresh rate is checked against EnumDisplaySettingsW on the monitor name that
// monitor_of_window reports, through display_hz and through the monitor record.
TEST(DisplaySettings, AWindowAnswersItsMonitorsCurrentRefreshRate) {
  const auto window = probe_window();
  ASSERT_TRUE(window);
  const auto monitor = umbra::win32::monitor_of_window(window.get());
  ASSERT_TRUE(monitor) << monitor.error().message;
  ASSERT_TRUE(*monitor);
  ASSERT_TRUE((*monitor)->name);
  EXPECT_FALSE((*monitor)->name->empty());
  EXPECT_GT((*monitor)->size.width, 0u);

  // The current settings of the display the window is on, read the system's other way.
  DEVMODEW settings{};
  // EnumDisplaySettingsW needs dmSize set before the call.
  settings.dmSize = sizeof(settings);
  ASSERT_TRUE(::EnumDisplaySettingsW(umbra::win32::to_utf16(*(*monitor)->name).c_str(),
                                     ENUM_CURRENT_SETTINGS, &settings));
  EXPECT_EQ(umbra::win32::display_hz(window.get()), settings.dmDisplayFrequency);
  EXPECT_EQ((*monitor)->refresh_hz, settings.dmDisplayFrequency);

  const auto monitors = umbra::win32::all_monitors();
  ASSERT_TRUE(monitors) << monitors.error().message;
  bool listed = false;
  // The window's monitor must also appear, by name, among all_monitors().
  for (const auto& each : *monitors) listed = listed || each.name == (*monitor)->name;
  EXPECT_TRUE(listed);
}

// An unknown display name, a null window and a destroyed window each give 0 rather than an error.
TEST(DisplaySettings, AnswersZeroWhenAnyStepFails) {
  EXPECT_EQ(umbra::win32::refresh_rate_of(L"\\\\.\\NOSUCHDISPLAY9"), 0u);
  EXPECT_EQ(umbra::win32::display_hz(nullptr), 0u);
  // The window is destroyed when the inner block ends, so gone holds a stale handle.
  HWND gone = nullptr;
  {
    const auto window = probe_window();
    gone = window.get();
  }
  EXPECT_EQ(umbra::win32::display_hz(gone), 0u);
  EXPECT_FALSE(umbra::win32::monitor_of_window(gone));
}

// Makes this test program the handler of https addresses for the length of a test, and
// puts the previous handler back afterwards.
class HttpsHandler {
 public:
  // The size RegGetValueW reports includes the terminating null, which the second resize drops.
  // The first call only measures.
  explicit HttpsHandler(const std::wstring& command) {
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    DWORD size = 0;
    if (::RegGetValueW(key_, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      previous_.resize(size / sizeof(wchar_t));
      ::RegGetValueW(key_, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, previous_.data(), &size);
      previous_.resize(size / sizeof(wchar_t) - 1);
      had_previous_ = true;
    }
    set(command);
  }
  // Puts back the earlier command, or removes the value if none was there before.
  ~HttpsHandler() {
    if (had_previous_) {
      set(previous_);
    } else {
      ::RegDeleteValueW(key_, nullptr);
    }
    ::RegCloseKey(key_);
  }
  // False when the key could not be created or opened, for example without write access to
  // HKEY_LOCAL_MACHINE.
  bool ready() const { return key_ != nullptr; }

 private:
  // The byte count includes the terminating null, as REG_SZ values are stored.
  void set(const std::wstring& value) {
    ::RegSetValueExW(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  // The unnamed default value of this key is the command run for https addresses.
  static constexpr const wchar_t* kKey = L"Software\\Classes\\https\\shell\\open\\command";
  HKEY key_ = nullptr;
  std::wstring previous_;
  bool had_previous_ = false;
};

// Polls up to 200 times, 50 ms apart (about 10 seconds), because the handler runs in another
// process. An empty file counts as not yet written.
std::string wait_for_file(const std::wstring& path) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::stringstream text;
    if (file && (text << file.rdbuf()) && !text.str().empty()) return text.str();
    ::Sleep(50);
  }
  return "(the handler never ran)";
}

TEST(Opener, HandsTheAddressToTheDefaultHandler) {
  wchar_t temp[MAX_PATH + 1];
  // The process id in the file name keeps two test runs from sharing the record. GetTempPathW's
  // return value gives the path length.
  const std::wstring record = std::wstring(temp, ::GetTempPathW(MAX_PATH + 1, temp)) + L"zintu-opened-" +
                              std::to_wstring(::GetCurrentProcessId()) + L".txt";
  ::DeleteFileW(record.c_str());
  // The command starts this program's --record-open part with the record path and the address
  // substituted for %1.
  const HttpsHandler handler(win32_test::quote_argument(win32_test::own_path()) + L" --record-open " +
                             win32_test::quote_argument(record) + L" \"%1\"");
  ASSERT_TRUE(handler.ready());
  const auto opened = umbra::win32::open_with_default_handler("https://example.org/a%20b?q=1#top");
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(wait_for_file(record), "https://example.org/a%20b?q=1#top");
  ::DeleteFileW(record.c_str());
}

// A scheme with no registered handler must make the opener fail.
TEST(Opener, AnAddressWithoutAHandlerIsAnError) {
  EXPECT_FALSE(umbra::win32::open_with_default_handler("zintu-no-such-scheme:whatever"));
}

}  // namespace

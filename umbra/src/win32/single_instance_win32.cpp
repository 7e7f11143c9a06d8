// The single-instance hand-over on Windows: the mutex "<id>-sim", the hidden window of class
// "<id>-sic" named "<id>-siw", and WM_COPYDATA between the two copies.
#include "win32/single_instance_win32.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "win32/handles.hpp"
#include "win32/text.hpp"

namespace umbra::win32 {
namespace {

using single_instance::Names;

// Styles of the hidden window: it takes no activation, has no layered content, no
// taskbar button, lets every click through, and has no size.
constexpr DWORD kHiddenExStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
constexpr LONG_PTR kHiddenStyle = static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE);
static_assert(kHiddenExStyle == 0x080800A0);

// The heap record the hidden window owns: given as its creation parameter, kept in its
// user-data slot, freed when the window is destroyed.
struct WindowRecord {
  single_instance::MessageHandler handler;
};

LRESULT CALLBACK hidden_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return 0;
    }
    case WM_DESTROY: {
      auto* record = reinterpret_cast<WindowRecord*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      delete record;
      return 0;
    }
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      auto* record = reinterpret_cast<WindowRecord*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
      if (data && record && record->handler) {
        const std::string_view bytes =
            data->lpData ? std::string_view(static_cast<const char*>(data->lpData), data->cbData)
                         : std::string_view();
        // Kinds other than the two forms are taken and ignored by the handler.
        record->handler(static_cast<std::uint32_t>(data->dwData), bytes);
      }
      return 1;
    }
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

class WindowPeer final : public single_instance::Peer {
 public:
  explicit WindowPeer(HWND window) : window_(window) {}

  Outcome send(std::uint32_t kind, std::string_view payload, std::chrono::milliseconds timeout) override {
    COPYDATASTRUCT data{};
    data.dwData = kind;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = const_cast<char*>(payload.data());
    // The first copy's window answers 1 once its handler has run.
    DWORD_PTR answer = 0;
    const LRESULT sent =
        ::SendMessageTimeoutW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                              static_cast<UINT>(timeout.count()), &answer);
    return sent != 0 && answer == 1 ? Outcome::Taken : Outcome::NotTaken;
  }

 private:
  HWND window_;  // another process's window: not ours to destroy
};

class Win32SingleInstance final : public single_instance::Platform {
 public:
  ~Win32SingleInstance() override { release(); }

  bool take_lock(const Names& names) override {
    const std::wstring name = to_utf16(names.lock);
    const HANDLE mutex = ::CreateMutexW(nullptr, TRUE, name.c_str());
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
      if (mutex) ::CloseHandle(mutex);
      return false;
    }
    // Any other failure lets this copy carry on as the first.
    mutex_.reset(mutex);
    return true;
  }

  Result<void> listen(const Names& names, single_instance::MessageHandler handler) override {
    class_name_ = to_utf16(names.window_class);
    const std::wstring window_name = to_utf16(names.window);
    module_ = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = 0;
    window_class.lpfnWndProc = hidden_window_procedure;
    window_class.hInstance = module_;
    window_class.lpszClassName = class_name_.c_str();
    if (!::RegisterClassExW(&window_class)) {
      return fail("cannot register the hand-over window class: " + describe_error(::GetLastError()));
    }
    class_registered_ = true;
    auto record = std::make_unique<WindowRecord>(WindowRecord{std::move(handler)});
    const HWND window = ::CreateWindowExW(kHiddenExStyle, class_name_.c_str(), window_name.c_str(), 0, 0, 0,
                                          0, 0, nullptr, nullptr, module_, record.get());
    if (!window) return fail("cannot create the hand-over window: " + describe_error(::GetLastError()));
    record.release();  // the window owns it now and frees it in WM_DESTROY
    window_.reset(window);
    ::SetWindowLongPtrW(window, GWL_STYLE, kHiddenStyle);
    return {};
  }

  std::unique_ptr<single_instance::Peer> find(const Names& names) override {
    const std::wstring class_name = to_utf16(names.window_class);
    const std::wstring window_name = to_utf16(names.window);
    const HWND window = ::FindWindowW(class_name.c_str(), window_name.c_str());
    if (!window) return nullptr;
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process != 0) ::AllowSetForegroundWindow(process);
    return std::make_unique<WindowPeer>(window);
  }

  void pause(std::chrono::milliseconds duration) override { ::Sleep(static_cast<DWORD>(duration.count())); }

  std::string current_directory() override {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
      if (length == 0) return {};
      if (length < buffer.size()) return to_utf8(std::wstring_view(buffer.data(), length));
      buffer.resize(length);
    }
  }

  // The command line split by the usual Windows rules, the program path first.
  std::vector<std::string> arguments() override {
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const UniqueLocal owned(reinterpret_cast<HLOCAL>(split));
    std::vector<std::string> args;
    for (int i = 0; split && i < count; ++i) args.push_back(to_utf8(split[i]));
    return args;
  }

  void end_process() override {
    release();
    std::fflush(nullptr);
    std::exit(0);
  }

 private:
  // The lock's release at exit: the mutex released and closed, the window destroyed (its
  // WM_DESTROY frees the record), then its class.
  void release() {
    if (mutex_) ::ReleaseMutex(mutex_.get());
    mutex_.reset();
    window_.reset();
    if (class_registered_) ::UnregisterClassW(class_name_.c_str(), module_);
    class_registered_ = false;
  }

  UniqueHandle mutex_;
  UniqueWindow window_;
  std::wstring class_name_;
  HMODULE module_ = nullptr;
  bool class_registered_ = false;
};

}  // namespace

std::unique_ptr<single_instance::Platform> make_single_instance_platform() {
  return std::make_unique<Win32SingleInstance>();
}

}  // namespace umbra::win32

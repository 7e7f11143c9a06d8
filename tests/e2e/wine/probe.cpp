// A small Win32 program that looks at zintu.exe from another process, where Wine does not
// show a thing through X11: how a program ended (its status, its standard error), the
// windows of a process and their client areas, the limits a window puts on its size, the
// task dialog's controls and which of them has the focus. It also stands in for the
// default browser. Each command prints one JSON object on a line.
//
//   probe run <program> [arguments]    {"pid": ...} at start, then {"status": ..., "stderr": ...}
//   probe windows <pid>                the process's top-level windows
//   probe dialog <pid>                 the process's dialog: title, controls, focused control
//   probe shrink <pid> <width> <height>  sets the outer size of the process's shell window,
//                                        then gives its client size
//   probe record <file> <address>      writes the address to the file
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::string json(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A control's own text: WM_GETTEXT is carried across processes. It waits for the control's
// thread, at most a few seconds.
std::string text_of(HWND window) {
  wchar_t buffer[4096] = {};
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, 5000, &length)) {
    length = 0;
  }
  return utf8(std::wstring(buffer, static_cast<std::size_t>(length)));
}

// A top-level window's title, as the system keeps it: no message to the window's thread, which
// may be busy.
std::string title_of(HWND window) {
  wchar_t buffer[1024] = {};
  const int length = ::GetWindowTextW(window, buffer, 1024);
  return utf8(std::wstring(buffer, static_cast<std::size_t>(length > 0 ? length : 0)));
}

std::string class_of(HWND window) {
  wchar_t buffer[256] = {};
  const int length = ::GetClassNameW(window, buffer, 256);
  return utf8(std::wstring(buffer, static_cast<std::size_t>(length > 0 ? length : 0)));
}

std::vector<HWND> top_level_windows(DWORD pid) {
  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  } search{pid, {}};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == search->pid) search->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND window_of_class(DWORD pid, const std::string& name) {
  for (HWND window : top_level_windows(pid)) {
    if (class_of(window) == name) return window;
  }
  return nullptr;
}

std::string describe(HWND window) {
  RECT client{}, outer{};
  ::GetClientRect(window, &client);
  ::GetWindowRect(window, &outer);
  char numbers[256];
  std::snprintf(numbers, sizeof numbers,
                "\"client\": [%ld, %ld], \"outer\": [%ld, %ld, %ld, %ld], \"visible\": %s, \"minimized\": %s, "
                "\"foreground\": %s",
                client.right - client.left, client.bottom - client.top, outer.left, outer.top,
                outer.right - outer.left, outer.bottom - outer.top, ::IsWindowVisible(window) ? "true" : "false",
                ::IsIconic(window) ? "true" : "false", ::GetForegroundWindow() == window ? "true" : "false");
  return "{\"class\": " + json(class_of(window)) + ", \"title\": " + json(title_of(window)) + ", " + numbers + "}";
}

int run(int argc, wchar_t** argv) {
  std::wstring command;
  for (int i = 2; i < argc; ++i) {
    if (!command.empty()) command += L' ';
    command += L'"' + std::wstring(argv[i]) + L'"';
  }
  // Standard output and error go to a file of their own, read once the program has ended:
  // a pipe would stay open as long as any process that inherited it.
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t file[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, folder);
  ::GetTempFileNameW(folder, L"prb", 0, file);
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  const HANDLE output_file = ::CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (output_file == INVALID_HANDLE_VALUE) return 2;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output_file;
  startup.hStdError = output_file;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::printf("{\"error\": \"cannot start the program: %lu\"}\n", ::GetLastError());
    return 2;
  }
  ::CloseHandle(output_file);
  std::printf("{\"pid\": %lu}\n", process.dwProcessId);
  std::fflush(stdout);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  std::string output;
  {
    std::ifstream written(file, std::ios::binary);
    output.assign(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>());
  }
  ::DeleteFileW(file);
  std::printf("{\"status\": %lu, \"stderr\": %s}\n", status, json(output).c_str());
  return 0;
}

int windows(DWORD pid) {
  std::string out = "[";
  for (HWND window : top_level_windows(pid)) {
    if (out.size() > 1) out += ", ";
    out += describe(window);
  }
  std::printf("{\"windows\": %s]}\n", out.c_str());
  return 0;
}

int dialog(DWORD pid) {
  const HWND box = window_of_class(pid, "#32770");
  if (!box) {
    std::printf("{\"dialog\": null}\n");
    return 0;
  }
  GUITHREADINFO gui{};
  gui.cbSize = sizeof(gui);
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(box, nullptr), &gui);
  struct Controls {
    std::string json;
  } controls;
  ::EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        auto* controls = reinterpret_cast<Controls*>(data);
        if (!controls->json.empty()) controls->json += ", ";
        RECT rect{};
        ::GetWindowRect(child, &rect);
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, "[%ld, %ld, %ld, %ld]", rect.left, rect.top, rect.right - rect.left,
                      rect.bottom - rect.top);
        controls->json += "{\"class\": " + json(class_of(child)) + ", \"text\": " + json(text_of(child)) +
                          ", \"visible\": " + (::IsWindowVisible(child) ? "true" : "false") +
                          ", \"rect\": " + numbers + "}";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  const std::string focus = gui.hwndFocus ? json(class_of(gui.hwndFocus) + ":" + text_of(gui.hwndFocus)) : "null";
  std::printf("{\"dialog\": %s, \"owner\": %s, \"controls\": [%s], \"focus\": %s}\n", describe(box).c_str(),
              ::GetWindow(box, GW_OWNER) ? "true" : "false", controls.json.c_str(), focus.c_str());
  return 0;
}

int shrink(DWORD pid, int width, int height) {
  const HWND window = window_of_class(pid, "umbra-window");
  if (!window) {
    std::printf("{\"error\": \"no shell window\"}\n");
    return 1;
  }
  // Carried out by the window's own thread, which applies the window's limits.
  ::SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  std::printf("%s\n", describe(window).c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"run" && argc > 2) return run(argc, argv);
  if (command == L"windows" && argc > 2) return windows(std::wcstoul(argv[2], nullptr, 10));
  if (command == L"dialog" && argc > 2) return dialog(std::wcstoul(argv[2], nullptr, 10));
  if (command == L"shrink" && argc > 4) {
    return shrink(std::wcstoul(argv[2], nullptr, 10), _wtoi(argv[3]), _wtoi(argv[4]));
  }
  if (command == L"record" && argc > 3) {
    std::ofstream(argv[2], std::ios::binary) << utf8(argv[3]);
    return 0;
  }
  std::fprintf(stderr, "usage: probe run|windows|dialog|shrink|record ...\n");
  return 2;
}

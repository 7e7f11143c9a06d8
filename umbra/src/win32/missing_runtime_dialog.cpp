// The missing-runtime dialog: a task dialog of Common Controls 6 (which the program's
// manifest asks for), looked up at run time.
#include "win32/missing_runtime_dialog.hpp"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "umbra/names.hpp"
#include "win32/text.hpp"

namespace umbra::win32 {
namespace {

HRESULT CALLBACK dialog_events(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED && lparam) {
    // The link's target: the download page, opened with the default handler.
    ::ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lparam), nullptr, nullptr,
                    SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

std::wstring missing_runtime_text() {
  const std::wstring page = to_utf16(kWebView2DownloadPage);
  return L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from "
         L"<A HREF=\"" + page + L"\">" + page + L"</A>\n\n"
         L"You may have it installed on another user account, but it is not available for this one.\n";
}

bool show_missing_runtime_dialog() {
  using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  // The version the manifest names: loading it by name gives Common Controls 6.
  const HMODULE controls = ::LoadLibraryW(L"comctl32.dll");
  const FARPROC found = controls ? ::GetProcAddress(controls, "TaskDialogIndirect") : nullptr;
  if (!found) return false;
  const auto task_dialog = reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(found));

  const std::wstring text = missing_runtime_text();
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ENABLE_HYPERLINKS;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.pfCallback = dialog_events;
  int button = 0;
  return SUCCEEDED(task_dialog(&config, &button, nullptr, nullptr));
}

}  // namespace umbra::win32

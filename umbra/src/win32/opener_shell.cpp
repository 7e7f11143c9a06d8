// The opener's system call: ShellExecuteExW.
#include "win32/opener_shell.hpp"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "win32/text.hpp"

namespace umbra::win32 {

Result<void> open_with_default_handler(std::string_view address) {
  const std::wstring file = to_utf16(address);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // SEE_MASK_NOASYNC makes the call finish before it returns, and SEE_MASK_FLAG_NO_UI keeps the
  // system from showing its own error dialog.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = nullptr;  // the default verb
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) {
    // The message carries the address as given and the system's text for the last error.
    return fail("cannot open " + std::string(address) + ": " + describe_error(::GetLastError()));
  }
  return {};
}

}  // namespace umbra::win32

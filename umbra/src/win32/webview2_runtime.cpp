#include "win32/webview2_runtime.hpp"

#include <windows.h>

#include "win32/text.hpp"

namespace umbra::win32 {
namespace {

// The text value "pv" of the client key under `root`, or nothing.
std::optional<std::string> version_under(HKEY root, REGSAM view) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, kWebView2ClientKey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring value(64, L'\0');
  std::optional<std::string> found;
  for (int tries = 0; tries < 4; ++tries) {
    DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LSTATUS status =
        ::RegGetValueW(key, nullptr, L"pv", RRF_RT_REG_SZ, nullptr, value.data(), &size);
    if (status == ERROR_MORE_DATA) {
      value.resize(size / sizeof(wchar_t) + 1);
      continue;
    }
    if (status == ERROR_SUCCESS) {
      value.resize(size / sizeof(wchar_t));
      while (!value.empty() && value.back() == L'\0') value.pop_back();
      found = to_utf8(value);
    }
    break;
  }
  ::RegCloseKey(key);
  if (found && (found->empty() || *found == "0.0.0.0")) return std::nullopt;
  return found;
}

}  // namespace

std::optional<std::string> installed_webview2_runtime() {
  // The machine-wide runtime registers in the 32-bit view (WOW6432Node) also on 64-bit systems.
  if (auto machine = version_under(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY)) return machine;
  return version_under(HKEY_CURRENT_USER, 0);
}

}  // namespace umbra::win32

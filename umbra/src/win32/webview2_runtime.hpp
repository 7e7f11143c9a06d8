#pragma once
// Whether a WebView2 runtime is installed, found the way installers are told to look: the
// version value "pv" of the runtime's client key of EdgeUpdate, machine-wide (in the 32-bit
// view of the registry) and for the current user.
#include <optional>
#include <string>

namespace umbra::win32 {

// The runtime's client key below SOFTWARE\Microsoft\EdgeUpdate\Clients.
inline constexpr wchar_t kWebView2ClientKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The installed runtime's version, machine-wide first, then the user's; nothing when
// neither names one. An empty version or "0.0.0.0" means not installed.
std::optional<std::string> installed_webview2_runtime();

}  // namespace umbra::win32

#pragma once
// The shell's own names.
#include <string_view>

namespace umbra {

// The runtime name: the shell's name, its URL scheme and the first label of its local host.
inline constexpr std::string_view kRuntimeName = "umbra";
inline constexpr std::string_view kScheme = "umbra";
// The local host of the Windows build (http://umbra.localhost).
inline constexpr std::string_view kLocalHost = "umbra.localhost";
// The local origin of this backend: pages are served as umbra://localhost/<path>.
inline constexpr std::string_view kLocalOrigin = "umbra://localhost";
// Its host ("localhost"): what follows "<scheme>://".
inline constexpr std::string_view kLocalOriginHost = kLocalOrigin.substr(kScheme.size() + 3);
static_assert(kLocalOrigin.starts_with(kScheme) &&
              kLocalOrigin.substr(kScheme.size()).starts_with("://"));
// Where the WebView2 runtime can be downloaded (named by the Windows build's dialog when
// no runtime is installed).
inline constexpr std::string_view kWebView2DownloadPage =
    "https://developer.microsoft.com/microsoft-edge/webview2/";
inline constexpr std::string_view kShellVersion = "0.1.0";

}  // namespace umbra

#pragma once
// The client's fixed values, each in one place.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zintu {

inline constexpr std::string_view kProductName = "Zintu";
inline constexpr std::string_view kVersion = "2.0.0";
inline constexpr std::string_view kGameHost = "zintu.gg";
inline constexpr std::string_view kGameHostWww = "www.zintu.gg";
inline constexpr std::string_view kGameOrigin = "https://zintu.gg";
inline constexpr std::string_view kIdentifier = "gg.zintu.client";
inline constexpr std::string_view kDescription =
    "Zintu desktop client: the live game (zintu.gg) in its own window, uncapped FPS";
inline constexpr std::string_view kPackageName = "zintu-client";
// The bot-challenge host of the game site's content-delivery provider.
inline constexpr std::string_view kChallengeHost = "challenges.edgeshield.net";
inline constexpr std::string_view kLegalCopyright = "Copyright (C) 2026 Zintu";
inline constexpr std::string_view kRuntimeDownloadPage =
    "https://developer.microsoft.com/microsoft-edge/webview2/";
inline constexpr std::string_view kMainWindowLabel = "main";

// Where the start page's two files come from, relative to the client's native folder,
// and the bundle icons, in the order the configuration lists them.
inline constexpr std::string_view kFrontendFolder = "../web";
inline constexpr std::array<std::string_view, 4> kBundleIconPaths = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"};

// The page window "main" opens first (served from the embedded assets).
inline constexpr std::string_view kStartPage = "index.html";

// Window "main": inner size and minimum inner size in logical pixels, background colour.
inline constexpr double kWindowWidth = 1600;
inline constexpr double kWindowHeight = 900;
inline constexpr double kWindowMinWidth = 1024;
inline constexpr double kWindowMinHeight = 600;
struct Rgba {
  std::uint8_t r, g, b, a;
};
inline constexpr Rgba kBackground = {7, 6, 11, 255};

// The embedded browser's arguments: no frame-rate cap and no vsync, GPU rasterization
// and zero-copy, full speed in the background and when covered, autoplay without a
// gesture, the high-performance GPU, and four engine features off.
inline constexpr std::string_view kBrowserArgs =
    "--disable-frame-rate-limit --disable-gpu-vsync --ignore-gpu-blocklist "
    "--enable-gpu-rasterization --enable-zero-copy --disable-background-timer-throttling "
    "--disable-renderer-backgrounding --disable-backgrounding-occluded-windows "
    "--autoplay-policy=no-user-gesture-required --force_high_performance_gpu "
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,"
    "CalculateNativeWinOcclusion";

// The placeholder of the page script that the setup hook fills with the version.
inline constexpr std::string_view kVersionPlaceholder = "__VERSION__";

// The context is built on a thread of its own with this much stack.
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr std::string_view kContextThreadName = "create-context";

// The side of the default window icon when the system reports an icon size below 1.
inline constexpr std::int32_t kFallbackIconSize = 32;

// Fatal texts of start-up.
inline constexpr std::string_view kRunFailure = "error while running the Zintu client";
inline constexpr std::string_view kThreadFailure = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kContextFailure = "unable to build the application context";

}  // namespace zintu

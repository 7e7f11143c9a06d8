#pragma once
// The client's fixed values, each in one place.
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

}  // namespace zintu

#pragma once
// Keeps window "main" on the game site: the navigation hook of its browser.
#include <functional>
#include <string_view>

#include "umbra/app.hpp"
#include "umbra/local_origin.hpp"
#include "umbra/url.hpp"

namespace zintu {

// Opens an address in the user's default browser; whatever happens is ignored.
using OpenInBrowser = std::function<void(std::string_view url)>;

// Opens addresses with the opener of the application `app` names; holds its own copy of
// the handle.
OpenInBrowser system_browser(const umbra::AppHandle& app);

// The decision for one top-level navigation: true lets it proceed. The schemes "data",
// "blob", "about" and the shell's own are allowed outright; "http" and "https" only on
// the game site's two hosts and the bot-challenge host (whole texts compared byte for
// byte), or on `local`, the origin the backend serves the shell's pages from. Any other
// http(s) address goes to `open` and is refused; any other scheme is refused and nothing
// is opened.
bool decide_navigation(const umbra::Url& url, const umbra::LocalOrigin& local,
                       const OpenInBrowser& open);

// The hook itself: the decision above, opening refused web addresses with the opener
// reached through `app`.
bool navigation_policy(const umbra::AppHandle& app, const umbra::Url& url);

}  // namespace zintu

#include "src/lib/navigation_policy.hpp"

#include <array>

#include "context/constants.hpp"
#include "umbra/names.hpp"
#include "umbra/plugins/opener.hpp"

namespace zintu {
namespace {

// Schemes that never leave the browser, and the shell's own.
constexpr std::array<std::string_view, 4> kInsideSchemes = {"data", "blob", "about",
                                                            umbra::kScheme};
// Hosts that web addresses may load in the window, in the order they are compared.
constexpr std::array<std::string_view, 2> kGameHosts = {kGameHost, kGameHostWww};

bool is_allowed_host(std::string_view host) {
  for (std::string_view game : kGameHosts) {
    if (host == game) return true;
  }
  return host == kChallengeHost;
}

}  // namespace

bool decide_navigation(const umbra::Url& url, const umbra::LocalOrigin& local,
                       const OpenInBrowser& open) {
  const std::string_view scheme = url.scheme();
  for (std::string_view inside : kInsideSchemes) {
    if (scheme == inside) return true;
  }
  if (scheme != "http" && scheme != "https") return false;
  // The host as the parser serialised it; an address without a host matches nothing.
  const auto& host = url.record().host;
  if (host && is_allowed_host(*host)) return true;
  // The shell's own pages, where the backend serves them over http(s). The shell's host
  // name on any other origin is an ordinary web address.
  if (local.contains(url)) return true;
  if (open) open(url.href());
  return false;
}

OpenInBrowser system_browser(const umbra::AppHandle& app) {
  return [app](std::string_view href) { (void)umbra::opener::open_in_system_browser(app, href); };
}

bool navigation_policy(const umbra::AppHandle& app, const umbra::Url& url) {
  return decide_navigation(url, app.local_origin(), system_browser(app));
}

}  // namespace zintu

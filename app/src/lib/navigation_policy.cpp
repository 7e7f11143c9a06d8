#include "src/lib/navigation_policy.hpp"

#include <array>

#include "context/constants.hpp"
#include "umbra/names.hpp"
#include "umbra/plugins/opener.hpp"

namespace zintu {
namespace {

// Schemes that never leave the browser, and the shell's own. A "blob" address is
// decided by the origin it names (below).
constexpr std::array<std::string_view, 3> kInsideSchemes = {"data", "about", umbra::kScheme};
// Hosts that web addresses may load in the window, in the order they are compared.
constexpr std::array<std::string_view, 2> kGameHosts = {kGameHost, kGameHostWww};

bool is_allowed_host(std::string_view host) {
  for (std::string_view game : kGameHosts) {
    if (host == game) return true;
  }
  return host == kChallengeHost;
}

// Whether `url` is a web address the window may load: one of the allowed hosts over
// http(s), or the shell's own pages.
bool is_inside_address(const umbra::Url& url, const umbra::LocalOrigin& local) {
  if (url.scheme() == "http" || url.scheme() == "https") {
    // The host as the parser serialised it; an address without a host matches nothing.
    const auto& host = url.record().host;
    if (host && is_allowed_host(*host)) return true;
  }
  // The shell's own pages, where the backend serves them. The shell's host name on any
  // other origin is an ordinary web address.
  return local.contains(url);
}

// A "blob" address holds a document that a page made, under that page's origin, written
// after "blob:" ("blob:https://zintu.gg/<id>"). Any frame can send the window to a blob
// of its own, so it loads only when that origin is one the window may show itself. It
// means nothing outside this browser, so a refused one opens nothing.
bool blob_allowed(const umbra::Url& url, const umbra::LocalOrigin& local) {
  const auto& record = url.record();
  if (!record.opaque_path || record.path.empty()) return false;
  const auto inner = umbra::parse_url(record.path.front());
  return inner && is_inside_address(*inner, local);
}

}  // namespace

bool decide_navigation(const umbra::Url& url, const umbra::LocalOrigin& local,
                       const OpenInBrowser& open) {
  const std::string_view scheme = url.scheme();
  for (std::string_view inside : kInsideSchemes) {
    if (scheme == inside) return true;
  }
  if (scheme == "blob") return blob_allowed(url, local);
  if (scheme != "http" && scheme != "https") return false;
  if (is_inside_address(url, local)) return true;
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

// The navigation policy over addresses as the URL parser gives them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "src/lib/navigation_policy.hpp"
#include "umbra/url.hpp"

namespace {

struct Case {
  const char* address;
  bool allowed;
  const char* opened;  // what goes to the default browser; nullptr: nothing
};

// The origins a backend may serve the shell's pages from: the Linux backend's own scheme,
// and an http host that the browser itself answers.
const umbra::LocalOrigin kSchemeOrigin{"umbra", "localhost", std::nullopt};
const umbra::LocalOrigin kHttpOrigin{"http", "umbra.localhost", std::nullopt};

// Runs the policy on one address and records what it hands to the default browser.
struct Outcome {
  bool allowed;
  std::vector<std::string> opened;
};
Outcome decide(const char* address, const umbra::LocalOrigin& local) {
  auto url = umbra::parse_url(address);
  EXPECT_TRUE(url.has_value()) << address;
  Outcome out{false, {}};
  if (!url) return out;
  out.allowed = zintu::decide_navigation(
      *url, local, [&out](std::string_view href) { out.opened.emplace_back(href); });
  return out;
}

void check(const std::vector<Case>& cases, const umbra::LocalOrigin& local = kSchemeOrigin) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const Outcome out = decide(c.address, local);
    EXPECT_EQ(out.allowed, c.allowed);
    if (c.opened) {
      EXPECT_EQ(out.opened, std::vector<std::string>{c.opened});
    } else {
      EXPECT_TRUE(out.opened.empty());
    }
  }
}

TEST(NavigationPolicy, AllowsTheSiteTheChallengeHostAndLocalPages) {
  check({
      {"https://zintu.gg/", true, nullptr},
      {"https://www.zintu.gg/play?room=1#top", true, nullptr},
      {"http://zintu.gg/", true, nullptr},             // plain http of an allowed host
      {"https://zintu.gg:8443/lobby", true, nullptr},  // the port plays no part
      {"https://user:secret@zintu.gg/", true, nullptr},
      {"https://ZINTU.GG/Path", true, nullptr},        // the parser lowers the host
      {"https://WWW.Zintu.gg/", true, nullptr},
      {"https://challenges.edgeshield.net/check?ray=1", true, nullptr},
      {"umbra://localhost/index.html", true, nullptr},
      {"UMBRA://localhost/", true, nullptr},
  });
}

TEST(NavigationPolicy, AllowsSchemesThatStayInTheBrowser) {
  check({
      {"about:blank", true, nullptr},
      {"about:srcdoc", true, nullptr},
      {"data:text/html,<p>hi</p>", true, nullptr},
      {"blob:https://zintu.gg/4f1d5c2e-8a0b-4c7e-9b1a-2f3e4d5c6b7a", true, nullptr},
  });
}

// A blob holds a document under the origin of the page that made it: a frame of another
// site can make one and send the window there. It loads only under an origin the window
// may show, and a refused one opens nothing, since it means nothing outside the window.
TEST(NavigationPolicy, DecidesBlobAddressesByTheOriginTheyName) {
  check({
      {"blob:https://www.zintu.gg/4f1d5c2e", true, nullptr},
      {"blob:http://zintu.gg/4f1d5c2e", true, nullptr},
      {"blob:https://zintu.gg:8443/4f1d5c2e?q#f", true, nullptr},
      {"blob:https://challenges.edgeshield.net/4f1d5c2e", true, nullptr},
      {"blob:umbra://localhost/4f1d5c2e", true, nullptr},
      {"blob:https://elsewhere.example/x", false, nullptr},
      {"blob:https://play.zintu.gg/x", false, nullptr},
      {"blob:https://zintu.gg@elsewhere.example/x", false, nullptr},
      {"blob:https://zintu.gg./x", false, nullptr},
      {"blob:null/4f1d5c2e", false, nullptr},  // made by a document with an opaque origin
      {"blob:data:text/html,x", false, nullptr},
      {"blob:blob:https://zintu.gg/x", false, nullptr},
      {"blob:file:///tmp/x", false, nullptr},
      {"blob:", false, nullptr},
      {"blob:zintu.gg/x", false, nullptr},
      {"blob:http://umbra.localhost/x", false, nullptr},  // not where this backend serves
  });
  check({
      {"blob:http://umbra.localhost/4f1d5c2e", true, nullptr},
      {"blob:umbra://localhost/4f1d5c2e", false, nullptr},
  }, kHttpOrigin);
}

TEST(NavigationPolicy, SendsOtherWebAddressesToTheDefaultBrowser) {
  check({
      {"https://example.com/a?b#c", false, "https://example.com/a?b#c"},
      {"https://zintu.gg./", false, "https://zintu.gg./"},  // trailing dot: another host
      {"https://play.zintu.gg/", false, "https://play.zintu.gg/"},
      {"https://www.www.zintu.gg/", false, "https://www.www.zintu.gg/"},
      {"https://notzintu.gg/", false, "https://notzintu.gg/"},
      {"https://zintu.gg.example.com/", false, "https://zintu.gg.example.com/"},
      {"https://edgeshield.net/", false, "https://edgeshield.net/"},
      {"https://x.challenges.edgeshield.net/", false, "https://x.challenges.edgeshield.net/"},
      {"http://umbra.localhost.example/", false, "http://umbra.localhost.example/"},
      {"http://localhost/", false, "http://localhost/"},
      {"http://127.0.0.1:8080/", false, "http://127.0.0.1:8080/"},
      {"http://[::1]/", false, "http://[::1]/"},
      {"http://0x7f.1/", false, "http://127.0.0.1/"},        // canonical IPv4 text
      {"https://zintu.gg@example.com/", false, "https://zintu.gg@example.com/"},
      {"https://zïntu.gg/", false, "https://xn--zntu-5pa.gg/"},  // ASCII form of the name
  });
}

// The shell's host name is the shell's only where the backend serves it. Here (pages under
// the shell's scheme) http(s)://umbra.localhost is any local user's server: an ordinary
// web address, which goes to the default browser like any other.
TEST(NavigationPolicy, TheShellsHostNameIsLocalOnlyWhereTheBackendServesIt) {
  check({
      {"http://umbra.localhost/index.html", false, "http://umbra.localhost/index.html"},
      {"https://umbra.localhost/", false, "https://umbra.localhost/"},
      {"http://umbra.localhost:8080/", false, "http://umbra.localhost:8080/"},
      {"http://zipc.localhost/", false, "http://zipc.localhost/"},
  });
  check({
      {"http://umbra.localhost/index.html", true, nullptr},
      {"http://UMBRA.localhost/", true, nullptr},
      {"http://umbra.localhost:80/", true, nullptr},  // the default port, dropped by the parser
      {"http://umbra.localhost:8080/", false, "http://umbra.localhost:8080/"},
      {"https://umbra.localhost/", false, "https://umbra.localhost/"},
      {"umbra://localhost/index.html", true, nullptr},  // the shell's scheme stays allowed
  }, kHttpOrigin);
  // A backend that serves no pages leaves no web address local.
  check({{"http://umbra.localhost/", false, "http://umbra.localhost/"}}, umbra::LocalOrigin{});
}

TEST(NavigationPolicy, RefusesOtherSchemesWithoutOpeningAnything) {
  check({
      {"mailto:player@zintu.gg", false, nullptr},
      {"tel:+15550100", false, nullptr},
      {"file:///etc/passwd", false, nullptr},
      {"javascript:alert(1)", false, nullptr},
      {"ftp://zintu.gg/", false, nullptr},
      {"ws://zintu.gg/", false, nullptr},
      {"wss://zintu.gg/", false, nullptr},
      {"umbra-evil://localhost/", false, nullptr},
      {"chrome://settings", false, nullptr},
  });
}

TEST(NavigationPolicy, OpensOnceForEveryRefusedNavigation) {
  auto url = umbra::parse_url("https://example.com/");
  ASSERT_TRUE(url.has_value());
  int opened = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(zintu::decide_navigation(*url, kSchemeOrigin, [&](std::string_view) { ++opened; }));
  }
  EXPECT_EQ(opened, 5);
}

// The opener taken for a handle stays with that handle's application, whatever becomes
// of the handle it was taken from.
TEST(SystemBrowser, HoldsItsOwnCopyOfTheHandle) {
  const auto app_of = [](zintu_test::FakePlatform*& platform) {
    auto state = std::make_shared<umbra::AppState>();
    auto owned = std::make_unique<zintu_test::FakePlatform>();
    platform = owned.get();
    state->platform = std::move(owned);
    return state;
  };
  zintu_test::FakePlatform* first = nullptr;
  zintu_test::FakePlatform* second = nullptr;
  auto first_app = app_of(first);
  auto second_app = app_of(second);
  umbra::AppHandle handle(first_app);
  const zintu::OpenInBrowser open = zintu::system_browser(handle);
  handle = umbra::AppHandle(second_app);
  open("https://example.com/");
  EXPECT_EQ(first->opened, std::vector<std::string>{"https://example.com/"});
  EXPECT_TRUE(second->opened.empty());
}

}  // namespace

// How fast pages may have the opener start the default handler.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "fake_platform.hpp"
#include "plugins/open_rate.hpp"
#include "umbra/app.hpp"
#include "umbra/plugins/opener.hpp"

namespace {

using umbra::opener::OpenRate;
using namespace std::chrono_literals;

// Opens asked for at `offsets` after a start; the ones that may go.
std::vector<bool> ask(const std::vector<std::chrono::milliseconds>& offsets) {
  OpenRate rate;
  const OpenRate::Clock::time_point start{};
  std::vector<bool> taken;
  for (const auto offset : offsets) taken.push_back(rate.take(start + offset));
  return taken;
}

TEST(OpenRate, TenAtOnceThenOneASecond) {
  // Ten at once go; the eleventh waits for a second to pass.
  std::vector<std::chrono::milliseconds> burst(12, 0ms);
  std::vector<bool> expected(10, true);
  expected.insert(expected.end(), {false, false});
  EXPECT_EQ(ask(burst), expected);

  burst.push_back(999ms);
  burst.push_back(1000ms);
  burst.push_back(1000ms);
  burst.push_back(2000ms);
  expected.insert(expected.end(), {false, true, false, true});
  EXPECT_EQ(ask(burst), expected);

  // A player's pace never meets the limit: five opens 600 ms apart, then one a second
  // for a minute.
  std::vector<std::chrono::milliseconds> paced;
  for (int i = 0; i < 5; ++i) paced.push_back(i * 600ms);
  for (int i = 0; i < 60; ++i) paced.push_back(3s + i * 1000ms);
  EXPECT_EQ(ask(paced), std::vector<bool>(paced.size(), true));

  // After a quiet spell the whole burst is back, no more.
  std::vector<std::chrono::milliseconds> later(10, 0ms);
  later.insert(later.end(), 11, 60s);
  std::vector<bool> again(20, true);
  again.push_back(false);
  EXPECT_EQ(ask(later), again);
}

// A page that calls in a loop starts the default handler a handful of times, not once per
// call.
TEST(OpenRate, TheOpenerDropsAFlood) {
  auto state = std::make_shared<umbra::AppState>();
  auto owned = std::make_unique<zintu_test::FakePlatform>();
  zintu_test::FakePlatform* platform = owned.get();
  state->platform = std::move(owned);
  state->plugins.push_back(umbra::opener::init());
  const umbra::AppHandle app(state);
  int refused = 0;
  for (int i = 0; i < 200; ++i) {
    if (!umbra::opener::open_in_system_browser(app, "https://example.com/" + std::to_string(i))) {
      ++refused;
    }
  }
  // A slow machine may earn one or two back meanwhile.
  EXPECT_GE(platform->opened.size(), 10u);
  EXPECT_LE(platform->opened.size(), 13u);
  EXPECT_EQ(platform->opened.size() + static_cast<std::size_t>(refused), 200u);
  EXPECT_EQ(platform->opened.front(), "https://example.com/0");
}

}  // namespace

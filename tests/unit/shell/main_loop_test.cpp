// The UI thread's main loop and the application's first turn on it.
#include <gtest/gtest.h>
#include <glib.h>

#include "linux/main_loop.hpp"

namespace {

using umbra::gtk::MainLoop;

gboolean quit_loop(gpointer loop) {
  static_cast<MainLoop*>(loop)->quit();
  return G_SOURCE_REMOVE;
}

TEST(MainLoop, TheFirstTurnRunsOnceAheadOfOtherSources) {
  MainLoop loop;
  std::vector<std::string> order;
  g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer log) -> gboolean {
    static_cast<std::vector<std::string>*>(log)->push_back("other");
    return G_SOURCE_REMOVE;
  }, &order, nullptr);
  loop.run([&] {
    order.push_back("first");
    g_idle_add_full(G_PRIORITY_LOW, quit_loop, &loop, nullptr);
  });
  EXPECT_EQ(order, (std::vector<std::string>{"first", "other"}));
}

TEST(MainLoop, AFirstTurnLeftWhenTheLoopEndsNeverRunsLater) {
  int turns = 0;
  {
    MainLoop loop;
    // A source ahead of the first turn ends the loop before the first turn has run.
    g_idle_add_full(G_PRIORITY_HIGH - 10, quit_loop, &loop, nullptr);
    loop.run([&turns] { ++turns; });
  }
  // Whatever runs the main context afterwards must not reach the first turn.
  for (int i = 0; i < 8; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(turns, 0);
}

TEST(MainLoop, QuitBeforeRunMakesRunReturnAtOnce) {
  MainLoop loop;
  loop.quit();
  int turns = 0;
  loop.run([&turns] { ++turns; });
  EXPECT_EQ(turns, 0);
}

}  // namespace

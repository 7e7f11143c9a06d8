// Threads with a stack size and a name.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "umbra/thread.hpp"

namespace {

std::string own_thread_name() {
  std::ifstream comm("/proc/thread-self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

TEST(Thread, RunsTheBodyUnderItsNameAndJoins) {
  struct Case {
    std::string name, seen;
  };
  const Case cases[] = {
      {"app-context", "app-context"},
      {"build-app-context-thread", "build-app-conte"},  // the system keeps 15 bytes
  };
  for (const Case& c : cases) {
    std::string seen;
    int big_frame_sum = 0;
    auto thread = umbra::Thread::spawn(c.name, 8u << 20, [&] {
      seen = own_thread_name();
      // A frame far larger than a small default stack would allow.
      volatile char frame[6 << 20];
      frame[0] = 1;
      frame[sizeof frame - 1] = 2;
      big_frame_sum = frame[0] + frame[sizeof frame - 1];
    });
    ASSERT_TRUE(thread) << thread.error().message;
    thread->join();
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(big_frame_sum, 3);
  }
}

TEST(Thread, ImpossibleStackIsAnError) {
  bool ran = false;
  auto thread = umbra::Thread::spawn("x", 1, [&] { ran = true; });  // below the minimum
  ASSERT_FALSE(thread);
  EXPECT_FALSE(thread.error().message.empty());
  EXPECT_FALSE(ran);
}

}  // namespace

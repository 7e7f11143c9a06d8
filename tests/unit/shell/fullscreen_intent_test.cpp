// The fullscreen state the shell asked for: it stands while the window manager's answers
// are on their way, and the window manager's word counts once it has been quiet.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "../../../umbra/src/core/fullscreen_intent.hpp"

namespace {

using umbra::FullscreenIntent;
using namespace std::chrono_literals;

struct Step {
  enum Kind { Ask, Answer, Read } kind;
  std::chrono::milliseconds at;
  bool value;     // Ask: the state asked for; Read: what the window manager reports
  bool expected;  // Read: what the window answers
};

TEST(FullscreenIntent, TheStateAskedForStandsUntilTheAnswersHaveStopped) {
  const auto settle = std::chrono::duration_cast<std::chrono::milliseconds>(FullscreenIntent::kSettle);
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"nothing asked: the reported state",
       {{Step::Read, 0ms, false, false}, {Step::Read, 0ms, true, true}}},
      {"two toggles before any answer flip twice",
       {{Step::Read, 0ms, false, false}, {Step::Ask, 0ms, true, false},
        {Step::Read, 1ms, false, true}, {Step::Ask, 1ms, false, false},
        {Step::Read, 2ms, false, false}}},
      {"an answer to the first of three requests does not undo the later ones",
       {{Step::Ask, 0ms, true, false}, {Step::Ask, 1ms, false, false},
        {Step::Ask, 2ms, true, false}, {Step::Answer, 5ms, false, false},
        {Step::Read, 6ms, true, true}, {Step::Answer, 7ms, false, false},
        {Step::Read, 8ms, false, true}}},
      {"answers keep the request standing a while after each of them",
       {{Step::Ask, 0ms, true, false}, {Step::Answer, settle - 1ms, false, false},
        {Step::Read, settle + settle / 2, false, true},
        {Step::Read, 2 * settle, false, false}}},
      {"a refused request: the window manager's word once it is quiet",
       {{Step::Ask, 0ms, true, false}, {Step::Read, settle - 1ms, false, true},
        {Step::Read, settle, false, false}}},
      {"a change the player made later through the window manager counts",
       {{Step::Ask, 0ms, true, false}, {Step::Answer, 3ms, false, false},
        {Step::Answer, 3ms + settle + 1ms, false, false},
        {Step::Read, 3ms + settle + 2ms, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FullscreenIntent intent;
    const FullscreenIntent::Clock::time_point t0{};
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      switch (s.kind) {
        case Step::Ask: intent.asked(s.value, t0 + s.at); break;
        case Step::Answer: intent.answered(t0 + s.at); break;
        case Step::Read:
          EXPECT_EQ(intent.fullscreen(s.value, t0 + s.at), s.expected) << "step " << i;
          break;
      }
    }
  }
}

}  // namespace

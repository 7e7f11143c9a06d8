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

// A single scripted event: a request, an answer from the window manager, or a read of the
// effective state at the given offset from t0.
struct Step {
  enum Kind { Ask, Answer, Read } kind;
  std::chrono::milliseconds at;
  bool reported;         // Ask, Read: the state the window manager reports
  bool value = false;    // Ask: the state asked for; Read: what the window answers
};

// The field order is (reported, value), so the on argument goes last: ask(0ms, true, false) asks
// for fullscreen while the window manager still reports not fullscreen.
Step ask(std::chrono::milliseconds at, bool on, bool reported) { return {Step::Ask, at, reported, on}; }
// An answer carries no state; only its time counts.
Step answer(std::chrono::milliseconds at) { return {Step::Answer, at, false, false}; }
// For a read, value holds what fullscreen() is expected to return for this reported state.
Step read(std::chrono::milliseconds at, bool reported, bool expected) {
  return {Step::Read, at, reported, expected};
}

TEST(FullscreenIntent, TheStateAskedForStandsUntilTheWindowManagerHasAnswered) {
  // The settle time is converted to milliseconds so that cases can name its edges exactly. For
  // example, in the refused case the asked state true still wins at settle - 1ms, and the reported
  // false wins from settle onwards.
  const auto settle = std::chrono::duration_cast<std::chrono::milliseconds>(FullscreenIntent::kSettle);
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"nothing asked: the reported state", {read(0ms, false, false), read(0ms, true, true)}},
      {"two toggles before any answer flip twice; both answers end the wait",
       {ask(0ms, true, false), read(1ms, false, true), ask(1ms, false, false),
        read(2ms, false, false), answer(5ms), read(6ms, true, false), answer(7ms),
        read(8ms, false, false), read(9ms, true, true)}},
      {"an answer to the first of three requests does not undo the later ones",
       {ask(0ms, true, false), ask(1ms, false, false), ask(2ms, true, false), answer(5ms),
        read(6ms, true, true), answer(7ms), read(8ms, false, true), answer(9ms),
        read(10ms, true, true), read(11ms, false, false)}},
      {"merged answers: the request stands a while after the last one",
       {ask(0ms, true, false), ask(1ms, false, false), ask(2ms, true, false), answer(5ms),
        read(5ms + settle - 1ms, true, true), read(5ms + settle, false, false)}},
      {"a refused request: the window manager's word once it is quiet",
       {ask(0ms, true, false), read(settle - 1ms, false, true), read(settle, false, false)}},
      {"asking for the state the window has is not waited for",
       {ask(0ms, false, false), answer(100ms), read(101ms, true, true)}},
      {"once the answer came, the player's own change counts at once",
       {ask(0ms, true, false), answer(5ms), read(6ms, true, true), answer(10ms),
        read(11ms, false, false)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FullscreenIntent intent;
    // A default time_point serves as the zero instant; every call gets its time passed in, so the
    // results do not depend on the real clock.
    const FullscreenIntent::Clock::time_point t0{};
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      switch (s.kind) {
        // A request records the state asked for, the state reported at that moment, and when it
        // was made.
        case Step::Ask: intent.asked(s.value, s.reported, t0 + s.at); break;
        case Step::Answer: intent.answered(t0 + s.at); break;
        case Step::Read:
          // The step index tells which read in a multi-step case gave the wrong answer.
          EXPECT_EQ(intent.fullscreen(s.reported, t0 + s.at), s.value) << "step " << i;
          break;
      }
    }
  }
}

}  // namespace

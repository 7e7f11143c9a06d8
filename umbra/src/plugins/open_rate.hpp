#pragma once
// How fast pages may have addresses handed to the system's default handler. A page can
// ask for it as fast as it can call (open_external) or navigate (every refused web
// address is opened), and each one starts a program: a page that asked in a loop would
// start the player's browser hundreds of times a second. A player's clicks come in a
// handful at a time: up to kBurst opens go at once, then one per kInterval; what comes
// faster is dropped.
#include <chrono>
#include <optional>

namespace umbra::opener {

class OpenRate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kBurst = 10;
  static constexpr std::chrono::milliseconds kInterval{1000};

  // Whether an open at `now` may go ahead; counts it when it may.
  bool take(Clock::time_point now);

 private:
  // When the budget is whole again: each open moves it on by kInterval.
  std::optional<Clock::time_point> full_at_;
};

}  // namespace umbra::opener

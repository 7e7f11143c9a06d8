#pragma once
// The fullscreen state the shell last asked the window manager for. A window manager
// answers a request some time after it was sent; until it has, the window's reported state
// is stale, and a toggle read from it would ask for the same state twice. While requests
// are in flight the state asked for stands; once the window manager has been quiet for a
// while, its own word counts again (it may have refused, or the player may have changed
// the state through it).
#include <chrono>
#include <optional>

namespace umbra {

class FullscreenIntent {
 public:
  using Clock = std::chrono::steady_clock;
  // How long after the last request, or the last answer while requests are in flight,
  // the state asked for still stands.
  static constexpr Clock::duration kSettle = std::chrono::milliseconds(1000);

  // A request for `on` was sent at `now`.
  void asked(bool on, Clock::time_point now);
  // The window manager reported a change of the fullscreen state at `now`.
  void answered(Clock::time_point now);
  // Whether the window is fullscreen, given what the window manager reports now.
  bool fullscreen(bool reported, Clock::time_point now) const;

 private:
  bool in_flight(Clock::time_point now) const { return asked_ && now < until_; }

  std::optional<bool> asked_;
  Clock::time_point until_{};
};

}  // namespace umbra

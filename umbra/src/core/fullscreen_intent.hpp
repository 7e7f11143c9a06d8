#pragma once
// The fullscreen state the shell last asked the window manager for. A window manager
// answers a request some time after it was sent; until it has, the window's reported state
// is stale, and a toggle read from it would ask for the same state twice. While requests
// are in flight the state asked for stands. They are over when the window manager has
// reported as many changes as were asked for, or has been quiet for a while (it may have
// refused, or merged its answers); from then on its own word counts again, so that a change
// the player makes through the window manager is seen.
#include <chrono>
#include <optional>

namespace umbra {

class FullscreenIntent {
 public:
  using Clock = std::chrono::steady_clock;
  // How long after the last request, or the last answer while requests are in flight,
  // the state asked for still stands.
  static constexpr Clock::duration kSettle = std::chrono::milliseconds(1000);

  // A request for `on` is being sent at `now`; `reported` is the window manager's state.
  // A request for the state the window already has (or is already asked to have) changes
  // nothing and is not waited for.
  void asked(bool on, bool reported, Clock::time_point now);
  // The window manager reported a change of the fullscreen state at `now`.
  void answered(Clock::time_point now);
  // Whether the window is fullscreen, given what the window manager reports now.
  bool fullscreen(bool reported, Clock::time_point now) const;

 private:
  bool in_flight(Clock::time_point now) const { return asked_ && now < until_; }

  std::optional<bool> asked_;
  unsigned pending_ = 0;  // changes asked for and not yet reported
  Clock::time_point until_{};
};

}  // namespace umbra

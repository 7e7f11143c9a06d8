#include "core/fullscreen_intent.hpp"

namespace umbra {

void FullscreenIntent::asked(bool on, bool reported, Clock::time_point now) {
  if (on == fullscreen(reported, now)) return;
  if (!in_flight(now)) pending_ = 0;
  asked_ = on;
  ++pending_;
  until_ = now + kSettle;
}

void FullscreenIntent::answered(Clock::time_point now) {
  if (!in_flight(now)) return;
  // Every change asked for has been reported: the window is where it was asked to be.
  if (--pending_ == 0) {
    asked_.reset();
    return;
  }
  // An answer to an earlier request, with later ones still on their way.
  until_ = now + kSettle;
}

bool FullscreenIntent::fullscreen(bool reported, Clock::time_point now) const {
  return in_flight(now) ? *asked_ : reported;
}

}  // namespace umbra

#include "core/fullscreen_intent.hpp"

namespace umbra {

void FullscreenIntent::asked(bool on, Clock::time_point now) {
  asked_ = on;
  until_ = now + kSettle;
}

void FullscreenIntent::answered(Clock::time_point now) {
  // An answer to an earlier request may come while later ones are still on their way:
  // the last request stands until the answers have stopped.
  if (in_flight(now)) until_ = now + kSettle;
}

bool FullscreenIntent::fullscreen(bool reported, Clock::time_point now) const {
  return in_flight(now) ? *asked_ : reported;
}

}  // namespace umbra

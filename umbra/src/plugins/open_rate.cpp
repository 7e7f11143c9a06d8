// The opener's budget.
#include "plugins/open_rate.hpp"

#include <algorithm>

namespace umbra::opener {

bool OpenRate::take(Clock::time_point now) {
  const Clock::time_point full = full_at_ ? std::max(*full_at_, now) : now;
  // Opens already counted and not yet paid back, this one included, may not pass kBurst.
  if (full + kInterval - now > kBurst * kInterval) return false;
  full_at_ = full + kInterval;
  return true;
}

}  // namespace umbra::opener

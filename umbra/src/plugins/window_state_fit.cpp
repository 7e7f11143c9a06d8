// The largest size a restored window is given: what the monitors can show together.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "umbra/plugins/window_state.hpp"

namespace umbra::window_state {

PhysicalSize fit_to_monitors(PhysicalSize size, const std::vector<Monitor>& monitors) {
  if (monitors.empty()) return size;
  std::int64_t left = std::numeric_limits<std::int64_t>::max(), top = left;
  std::int64_t right = std::numeric_limits<std::int64_t>::min(), bottom = right;
  for (const Monitor& monitor : monitors) {
    left = std::min<std::int64_t>(left, monitor.position.x);
    top = std::min<std::int64_t>(top, monitor.position.y);
    right = std::max<std::int64_t>(right, std::int64_t{monitor.position.x} + monitor.size.width);
    bottom = std::max<std::int64_t>(bottom, std::int64_t{monitor.position.y} + monitor.size.height);
  }
  // Monitors without an area say nothing about the largest size.
  if (right <= left || bottom <= top) return size;
  const auto fit = [](std::uint32_t side, std::int64_t extent) {
    return static_cast<std::uint32_t>(std::min<std::int64_t>(side, extent));
  };
  return PhysicalSize{fit(size.width, right - left), fit(size.height, bottom - top)};
}

}  // namespace umbra::window_state

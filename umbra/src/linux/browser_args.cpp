// Mapping browser switches onto the embedded engine's own settings.
#include "linux/browser_args.hpp"

#include <array>

namespace umbra {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

struct SwitchFeatures {
  std::string_view switch_name;
  std::array<EngineFeature, 2> features;
  std::size_t count;
};

// Switches whose effect the engine offers as a feature of its own:
// - the page's rendering updates follow the display's refresh instead of being divided
//   down to near 60 per second (120, 144, 180 and 240 Hz would give 60, 72, 60 and 60);
// - timers keep full speed in a hidden or minimised window;
// - the page is not put in the background (animations, process priority) when hidden.
constexpr std::array<SwitchFeatures, 3> kSwitchFeatures = {{
    {"--disable-frame-rate-limit", {{{"PreferPageRenderingUpdatesNear60FPS", false}, {}}}, 1},
    {"--disable-background-timer-throttling",
     {{{"HiddenPageDOMTimerThrottling", false}, {"HiddenPageDOMTimerThrottlingAutoIncreases", false}}},
     2},
    {"--disable-renderer-backgrounding",
     {{{"HiddenPageCSSAnimationSuspension", false}, {"PageVisibilityBasedProcessSuppression", false}}},
     2},
}};

}  // namespace

std::vector<std::string> split_browser_args(std::string_view args) {
  std::vector<std::string> switches;
  std::size_t i = 0;
  while (i < args.size()) {
    while (i < args.size() && is_ascii_space(args[i])) ++i;
    const std::size_t start = i;
    while (i < args.size() && !is_ascii_space(args[i])) ++i;
    if (i > start) switches.emplace_back(args.substr(start, i - start));
  }
  return switches;
}

EngineTuning engine_tuning(std::string_view args) {
  EngineTuning tuning;
  for (const std::string& arg : split_browser_args(args)) {
    for (const SwitchFeatures& entry : kSwitchFeatures) {
      if (arg != entry.switch_name) continue;
      for (std::size_t k = 0; k < entry.count; ++k) tuning.features.push_back(entry.features[k]);
    }
    if (arg == "--autoplay-policy=no-user-gesture-required") tuning.autoplay_without_gesture = true;
  }
  return tuning;
}

}  // namespace umbra

#pragma once
// The browser-argument string: split into switches, and the engine settings that carry
// out the switches this engine has an equivalent for.
#include <string>
#include <string_view>
#include <vector>

namespace umbra {

// The switches of an argument string, split at ASCII white space.
std::vector<std::string> split_browser_args(std::string_view args);

struct EngineFeature {
  std::string_view identifier;  // the engine's feature identifier
  bool enabled;
};

struct EngineTuning {
  std::vector<EngineFeature> features;   // in the order the switches name them
  bool autoplay_without_gesture = false;  // media may start without a user gesture
};

// The engine settings for the switches of `args`; switches without an equivalent are
// left out.
EngineTuning engine_tuning(std::string_view args);

}  // namespace umbra

// The browser-argument string: split into switches and carried out by engine features.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../umbra/src/linux/browser_args.hpp"

namespace {

// Runs of spaces, tabs and line feeds all separate switches, and input with no switches gives an
// empty list. Commas inside a switch's value stay part of it.
TEST(BrowserArgs, SplitAtWhiteSpace) {
  using Switches = std::vector<std::string>;
  EXPECT_EQ(umbra::split_browser_args(""), Switches{});
  EXPECT_EQ(umbra::split_browser_args("   "), Switches{});
  EXPECT_EQ(umbra::split_browser_args(" --a  --b=c,d\t--e \n"), (Switches{"--a", "--b=c,d", "--e"}));
}

// Of this string only some switches have an engine equivalent. Together they give exactly these
// five features, each disabled, in this order, plus autoplay without a gesture.
TEST(BrowserArgs, SwitchesWithAnEngineEquivalent) {
  const std::string full =
      "--disable-frame-rate-limit --disable-gpu-vsync --ignore-gpu-blocklist "
      "--enable-gpu-rasterization --enable-zero-copy --disable-background-timer-throttling "
      "--disable-renderer-backgrounding --disable-backgrounding-occluded-windows "
      "--autoplay-policy=no-user-gesture-required --force_high_performance_gpu "
      "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion";
  const umbra::EngineTuning tuning = umbra::engine_tuning(full);
  std::vector<std::pair<std::string, bool>> features;
  for (const auto& feature : tuning.features) features.emplace_back(feature.identifier, feature.enabled);
  EXPECT_EQ(features, (std::vector<std::pair<std::string, bool>>{
                          {"PreferPageRenderingUpdatesNear60FPS", false},
                          {"HiddenPageDOMTimerThrottling", false},
                          {"HiddenPageDOMTimerThrottlingAutoIncreases", false},
                          {"HiddenPageCSSAnimationSuspension", false},
                          {"PageVisibilityBasedProcessSuppression", false}}));
  EXPECT_TRUE(tuning.autoplay_without_gesture);

  // Nothing is changed for switches the engine has no equivalent for, nor for look-alikes.
  const umbra::EngineTuning none = umbra::engine_tuning(
      "--disable-gpu-vsync --disable-background-timer-throttling=1 "
      "--autoplay-policy=user-gesture-required -disable-renderer-backgrounding");
  EXPECT_TRUE(none.features.empty());
  EXPECT_FALSE(none.autoplay_without_gesture);
}

}  // namespace

/*
 * Builds the client's one window from the fixed values: start page, title, browser arguments, a
 * page script for the main frame only, background, sizes, and a navigation hook that asks
 * navigation_policy about each address. The builder's settings take effect only at build(); its
 * error is passed up unchanged, and success returns nothing.
 */
#include "src/lib/main_window.hpp"

#include <utility>

#include "context/constants.hpp"
#include "src/lib/navigation_policy.hpp"
#include "src/lib/page_script.hpp"
#include "umbra/window.hpp"

namespace zintu {

umbra::Result<void> setup_main_window(umbra::App& app) {
  // The navigation hook keeps its own copy of the handle for the life of the window.
  umbra::AppHandle handle = app.handle();

  umbra::WindowBuilder window(app, std::string(kMainWindowLabel),
                              umbra::WebviewUrl::app(std::string(kStartPage)));
  window.title(std::string(kProductName));
  window.additional_browser_args(std::string(kBrowserArgs));
  window.initialization_script(filled_page_script(), /*main_frame_only=*/true);
  window.background_color(umbra::Color{kBackground.r, kBackground.g, kBackground.b, kBackground.a});
  window.inner_size(kWindowWidth, kWindowHeight);
  window.min_inner_size(kWindowMinWidth, kWindowMinHeight);
  window.on_navigation([handle = std::move(handle)](const umbra::Url& url) {
    return navigation_policy(handle, url);
  });

  auto built = window.build();
  if (!built) return std::unexpected(std::move(built.error()));
  return {};
}

}  // namespace zintu

// The opener: hands addresses to the user's default handler. It adds no page script.
#include "umbra/plugins/opener.hpp"

#include "core/platform.hpp"
#include "umbra/app.hpp"

namespace umbra::opener {
namespace {

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return kPluginName; }
  // The configuration (null here) carries nothing the opener acts on.
  Result<void> setup(AppHandle&, const nlohmann::json&) override { return {}; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<OpenerPlugin>(); }

Result<void> open_in_system_browser(const AppHandle& app, std::string_view url) {
  Platform* platform = platform_of(app);
  if (!platform) return fail("the application is not running");
  return platform->open_uri(url);
}

}  // namespace umbra::opener

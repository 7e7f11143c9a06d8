// The opener: hands addresses to the user's default handler. It adds no page script.
#include "umbra/plugins/opener.hpp"

#include "core/app_state.hpp"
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
  const auto& state = app.state();
  if (!state || !state->backend) return fail("the application is not running");
  return state->backend->open_uri(url);
}

}  // namespace umbra::opener

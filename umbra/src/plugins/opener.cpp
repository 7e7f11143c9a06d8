// The opener: hands addresses to the user's default handler. It adds no page script.
#include "umbra/plugins/opener.hpp"

#include <mutex>

#include "core/platform.hpp"
#include "plugins/open_rate.hpp"
#include "umbra/app.hpp"

namespace umbra::opener {
namespace {

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return kPluginName; }
  // The configuration (null here) carries nothing the opener acts on.
  Result<void> setup(AppHandle&, const nlohmann::json&) override { return {}; }

  bool take() {
    const std::lock_guard lock(lock_);
    return rate_.take(OpenRate::Clock::now());
  }

 private:
  std::mutex lock_;
  OpenRate rate_;
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<OpenerPlugin>(); }

Result<void> open_in_system_browser(const AppHandle& app, std::string_view url) {
  Platform* platform = platform_of(app);
  if (!platform) return fail("the application is not running");
  if (auto* opener = dynamic_cast<OpenerPlugin*>(app.plugin(kPluginName)); opener && !opener->take()) {
    return fail("too many addresses opened in a short time; not opened");
  }
  return platform->open_uri(url);
}

}  // namespace umbra::opener

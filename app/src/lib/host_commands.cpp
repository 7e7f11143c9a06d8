#include "src/lib/host_commands.hpp"

#include <map>

#include <nlohmann/json.hpp>

#include "context/constants.hpp"
#include "umbra/names.hpp"
#include "umbra/url.hpp"

namespace zintu {
namespace {

constexpr std::string_view kClientInfo = "client_info";
constexpr std::string_view kDisplayHz = "display_hz";
constexpr std::string_view kOpenExternal = "open_external";
constexpr std::string_view kToggleFullscreen = "toggle_fullscreen";

// The refresh rate of the monitor the window is on now, in Hz as the system reports it;
// 0 when there is no monitor or the system cannot tell.
std::uint32_t display_hz(const umbra::Window& window) {
  auto monitor = window.current_monitor();
  if (!monitor || !*monitor) return 0;
  return (*monitor)->refresh_hz;
}

// Opens an http or https address in the default browser: the parser's normalised text of
// the whole address. Text that is no absolute address, and every other scheme, opens
// nothing.
void open_external(std::string_view text, const OpenInBrowser& open) {
  auto url = umbra::parse_url(text);
  if (!url) return;
  if (url->scheme() != "http" && url->scheme() != "https") return;
  if (open) open(url->href());
}

// Into fullscreen, or out of it when the window is in it; a state that cannot be read
// counts as not fullscreen.
void toggle_fullscreen(umbra::Window& window) {
  const auto fullscreen = window.is_fullscreen();
  const bool on = fullscreen && *fullscreen;
  (void)window.set_fullscreen(!on);
}

}  // namespace

std::optional<HostCommand> find_host_command(std::string_view name) {
  switch (name.size()) {
    case kDisplayHz.size():
      if (name == kDisplayHz) return HostCommand::DisplayHz;
      break;
    case kClientInfo.size():
      if (name == kClientInfo) return HostCommand::ClientInfo;
      break;
    case kOpenExternal.size():
      if (name == kOpenExternal) return HostCommand::OpenExternal;
      break;
    case kToggleFullscreen.size():
      if (name == kToggleFullscreen) return HostCommand::ToggleFullscreen;
      break;
    default:
      break;
  }
  return std::nullopt;
}

nlohmann::json client_info() {
  // An ordered map keeps its members in byte order of their keys: "runtime" first.
  std::map<std::string, nlohmann::json> info;
  info.emplace("version", std::string(kVersion));
  info.emplace("runtime", std::string(umbra::kRuntimeName));
  return nlohmann::json(info);
}

std::string client_info_text() { return client_info().dump(); }

bool run_host_command(umbra::CommandCall& call, const OpenInBrowser& open) {
  const auto command = find_host_command(call.command);
  if (!command) return false;
  switch (*command) {
    case HostCommand::ClientInfo:
      call.resolve(client_info());
      break;
    case HostCommand::DisplayHz: {
      auto window = call.webview_window();
      if (!window) {
        call.reject(window.error().message);
      } else {
        call.resolve(display_hz(**window));
      }
      break;
    }
    case HostCommand::OpenExternal: {
      auto url = call.string_arg("url");
      if (!url) {
        call.reject(url.error().message);
      } else {
        open_external(*url, open);
        call.resolve(nullptr);
      }
      break;
    }
    case HostCommand::ToggleFullscreen: {
      auto window = call.webview_window();
      if (!window) {
        call.reject(window.error().message);
      } else {
        toggle_fullscreen(**window);
        call.resolve(nullptr);
      }
      break;
    }
  }
  return true;
}

bool handle_command(umbra::CommandCall& call) {
  return run_host_command(call, system_browser(call.app));
}

}  // namespace zintu

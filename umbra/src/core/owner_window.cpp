// The shell's "window" commands: queries of a window's state. A call acts on the window
// named by its argument `label`, or else on the calling window. Commands that change a
// window are not offered to pages.
#include <string_view>

#include "core/command_dispatch.hpp"

namespace umbra {
namespace {

// One to_json per result type of the queries below, so that answer() can turn any of them into
// JSON by overload resolution.
nlohmann::json to_json(const PhysicalSize& size) {
  return {{"width", size.width}, {"height", size.height}};
}

nlohmann::json to_json(const PhysicalPosition& position) {
  return {{"x", position.x}, {"y", position.y}};
}

nlohmann::json to_json(const Monitor& monitor) {
  // A monitor without a name gives JSON null rather than leaving the field out.
  return {{"name", monitor.name ? nlohmann::json(*monitor.name) : nlohmann::json(nullptr)},
          {"position", to_json(monitor.position)},
          {"size", to_json(monitor.size)},
          {"scaleFactor", monitor.scale_factor}};
}

nlohmann::json to_json(bool value) { return value; }
nlohmann::json to_json(double value) { return value; }
nlohmann::json to_json(const std::string& value) { return value; }

// Having no current monitor resolves the call with null rather than rejecting it.
nlohmann::json to_json(const std::optional<Monitor>& monitor) {
  return monitor ? to_json(*monitor) : nlohmann::json(nullptr);
}

nlohmann::json to_json(const std::vector<Monitor>& monitors) {
  nlohmann::json list = nlohmann::json::array();
  for (const Monitor& monitor : monitors) list.push_back(to_json(monitor));
  return list;
}

// The window the call is about: `label` when given, otherwise the calling window.
Result<Window*> target_window(const CommandCall& call) {
  // Only an object payload can name a window; a non-JSON or non-object payload, or a label that is
  // missing or null, falls back to the calling window.
  if (const auto* args = std::get_if<nlohmann::json>(&call.payload); args && args->is_object()) {
    const auto label = args->find("label");
    if (label != args->end() && !label->is_null()) {
      // A label that is present but not a string rejects the call rather than being ignored.
      if (!label->is_string()) return fail("the window label must be text");
      Window* named = call.app.get_window(label->get_ref<const std::string&>());
      if (!named) return fail("window not found");
      return named;
    }
  }
  return call.webview_window();
}

template <class T>
void answer(CommandCall& call, const Result<T>& value) {
  if (value) {
    call.resolve(to_json(*value));
  } else {
    call.reject(value.error().message);
  }
}

}  // namespace

bool run_window_owner(CommandCall& call, std::string_view command) {
  using Query = void (*)(CommandCall&, const Window&);
  struct Entry {
    std::string_view name;
    Query query;
  };
  // Each lambda captures nothing, so it converts to the plain function pointer Query, which lets
  // the table be constexpr.
  static constexpr Entry kQueries[] = {
      {"inner_size", [](CommandCall& c, const Window& w) { answer(c, w.inner_size()); }},
      {"outer_position", [](CommandCall& c, const Window& w) { answer(c, w.outer_position()); }},
      {"is_fullscreen", [](CommandCall& c, const Window& w) { answer(c, w.is_fullscreen()); }},
      {"is_maximized", [](CommandCall& c, const Window& w) { answer(c, w.is_maximized()); }},
      {"is_minimized", [](CommandCall& c, const Window& w) { answer(c, w.is_minimized()); }},
      {"is_visible", [](CommandCall& c, const Window& w) { answer(c, w.is_visible()); }},
      {"is_decorated", [](CommandCall& c, const Window& w) { answer(c, w.is_decorated()); }},
      {"current_monitor", [](CommandCall& c, const Window& w) { answer(c, w.current_monitor()); }},
      {"available_monitors",
       [](CommandCall& c, const Window& w) { answer(c, w.available_monitors()); }},
      {"title", [](CommandCall& c, const Window& w) { answer(c, w.title()); }},
      {"scale_factor", [](CommandCall& c, const Window& w) { answer(c, w.scale_factor()); }},
  };
  // An unknown command returns false and leaves the call untouched, so the dispatcher can try
  // another owner; a known one returns true even when the window lookup failed, because the call
  // was already rejected here.
  for (const Entry& entry : kQueries) {
    if (entry.name != command) continue;
    auto window = target_window(call);
    if (!window) {
      call.reject(window.error().message);
    } else {
      entry.query(call, **window);
    }
    return true;
  }
  return false;
}

}  // namespace umbra

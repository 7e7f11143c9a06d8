// A window and its browser: building them from the settings, the navigation checks,
// the window events and the window operations.
#include "linux/webview_window.hpp"

#include <cmath>
#include <cstdio>

#include "core/new_window_request.hpp"
#include "linux/browser_args.hpp"
#include "linux/script_bridge.hpp"
#include "linux/webkit_ptr.hpp"
#include "linux/window_monitor.hpp"
#include "linux/x11_frame.hpp"
#include "umbra/names.hpp"

namespace umbra::gtk {
namespace {

// Channels run from 0 to 255 and GDK wants 0.0 to 1.0, so each one is divided by 255; an alpha of
// 128 becomes about 0.502.
GdkRGBA to_rgba(const Color& color) {
  return GdkRGBA{color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0};
}

// Rounds to the nearest whole device pixel rather than truncating: 100.4 logical pixels at scale 2
// give 200.8, which becomes 201.
std::int32_t to_physical(double logical, double scale) {
  return static_cast<std::int32_t>(std::lround(logical * scale));
}

// Builds the shell's Monitor from GDK's logical geometry by multiplying each value by the
// monitor's integer scale factor, so a 1920x1080 area at scale 2 is reported as 3840x2160 at a
// doubled origin.
Monitor describe_monitor(GdkMonitor* monitor) {
  Monitor out;
  // A monitor without a model string keeps the default name.
  if (const char* model = gdk_monitor_get_model(monitor)) out.name = model;
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  out.scale_factor = scale;
  out.position = {geometry.x * scale, geometry.y * scale};
  // Negative products are clamped to 0 before the unsigned cast, so a bad geometry cannot wrap
  // around to a huge size.
  out.size = {static_cast<std::uint32_t>(std::max(0, geometry.width * scale)),
              static_cast<std::uint32_t>(std::max(0, geometry.height * scale))};
  // Millihertz, or 0 when the display does not say.
  const int millihertz = gdk_monitor_get_refresh_rate(monitor);
  // Adding 500 before the integer division rounds to the nearest hertz: 59940 millihertz gives
  // (59940 + 500) / 1000 = 60.
  out.refresh_hz = millihertz > 0 ? static_cast<std::uint32_t>((millihertz + 500) / 1000) : 0;
  return out;
}

// The single error every window operation returns once alive() is false.
Error closed_error() { return Error{"the window is closed"}; }

// The engine's feature of that identifier, when it has one.
WebKitFeature* find_feature(WebKitFeatureList* features, std::string_view identifier) {
  // A linear scan that returns the first entry whose identifier matches exactly.
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier == webkit_feature_get_identifier(feature)) return feature;
  }
  // nullptr means the engine does not know the identifier; make_settings then skips that feature.
  return nullptr;
}

}  // namespace

// Only stores the state and a copy of the settings; no GTK object exists until open() runs.
WebviewWindow::WebviewWindow(const std::shared_ptr<AppState>& state,
                             const WindowBuilder::Settings& settings)
    : state_(state), settings_(settings) {}

// If on_destroy has already run, GTK has destroyed the window and the handlers are gone, so there
// is nothing left to do.
WebviewWindow::~WebviewWindow() {
  // Our handlers go first, so that destroying the window reports nothing back into a
  // half-destroyed object.
  if (destroyed_) return;
  // Disconnecting before gtk_widget_destroy stops the destroy signal from reaching on_destroy,
  // which would otherwise queue an idle release for an object that is being deleted.
  disconnect_handlers();
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

// Uses the handler ids saved by open(); each list is disconnected only while its object still
// exists.
void WebviewWindow::disconnect_handlers() {
  if (view_) {
    for (gulong id : view_handlers_) g_signal_handler_disconnect(view_, id);
  }
  if (window_) {
    for (gulong id : window_handlers_) g_signal_handler_disconnect(window_, id);
  }
  // Both lists are cleared in every case, so a second call finds nothing to disconnect.
  view_handlers_.clear();
  window_handlers_.clear();
}

// Starts from the engine's defaults and changes only what the tuning asks for.
GObjectPtr<WebKitSettings> WebviewWindow::make_settings(const EngineTuning& tuning) const {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  if (!tuning.features.empty()) {
    // The feature list is fetched only when at least one feature is requested; it is released at
    // the end of this block.
    const FeatureListPtr features(webkit_settings_get_all_features());
    for (const EngineFeature& wanted : tuning.features) {
      // Requested features that find_feature does not know are ignored silently instead of failing
      // the window.
      if (WebKitFeature* feature = find_feature(features.get(), wanted.identifier)) {
        webkit_settings_set_feature_enabled(settings.get(), feature, wanted.enabled);
      }
    }
  }
  // Media may start without a click only when the tuning asks for it; open() adds a matching
  // autoplay website policy for the same flag.
  if (tuning.autoplay_without_gesture) {
    webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  }
  return settings;
}

// A fresh content manager per window, so scripts installed here affect only this window's browser.
GObjectPtr<WebKitUserContentManager> WebviewWindow::make_content_manager() const {
  auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The shell's page-side call comes first, so that the program's scripts find it.
  install_page_bridge(manager.get(), state_);
  // Every start-up script runs in every frame before the document's own scripts. The
  // main-frame-only flag is not honoured, by design: the scripts check where they run.
  for (const auto& script : settings_.scripts) {
    // Both null lists mean no allow or block patterns: the script is injected on every URL.
    const UserScriptPtr user_script(webkit_user_script_new(
        script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    // The local owner releases its reference when the loop iteration ends; from then on the script
    // belongs to the manager.
    webkit_user_content_manager_add_script(manager.get(), user_script.get());
  }
  return manager;
}

// Does nothing without a configured background, which leaves the theme's window colour and the
// engine's default page background.
void WebviewWindow::apply_background() {
  if (!settings_.background) return;
  const Color& c = *settings_.background;
  // The window shows the colour until the browser draws; the browser shows it until the
  // page paints. Both are needed for a start without a white frame.
  char css[160];
  // The 160-byte buffer holds the rule with room to spare; alpha is written as a fraction, for
  // example 128 becomes 0.501961.
  std::snprintf(css, sizeof css,
                "#umbra-window { background-color: rgba(%u,%u,%u,%.6f); background-image: none; }",
                c.r, c.g, c.b, c.a / 255.0);
  // The widget name is what the #umbra-window selector in the CSS above matches.
  gtk_widget_set_name(GTK_WIDGET(window_), "umbra-window");
  auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  // Application priority lets this rule override the theme's background for this one window.
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Same colour, converted to GDK's 0 to 1 channels for the browser.
  const GdkRGBA rgba = to_rgba(c);
  webkit_web_view_set_background_color(view_, &rgba);
}

// The icon comes from the shared application state; without that state or a default icon, the
// window keeps the theme's icon.
void WebviewWindow::apply_icon() {
  const auto state = state_.lock();
  if (!state || !state->context.default_icon) return;
  const IconImage& icon = *state->context.default_icon;
  // The pixels are packed RGBA, 4 bytes each, counted in 64 bits so the product cannot overflow: a
  // 64x64 icon needs 16384 bytes.
  const std::uint64_t expected = std::uint64_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.width > 4096 || icon.height > 4096 ||
      icon.pixels.size() != expected) {
    // The 4096 limit keeps width * 4 and the other int casts below within range.
    return;  // not a usable image: the window keeps the theme's icon
  }
  // The pixbuf reads from these bytes, 8 bits per channel with alpha and a row stride of width *
  // 4.
  GBytesPtr bytes(g_bytes_new(icon.pixels.data(), icon.pixels.size()));
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  if (pixbuf) gtk_window_set_icon(window_, pixbuf.get());
}

// Applies a minimum size only when at least one side is configured.
void WebviewWindow::apply_min_size() {
  if (!settings_.min_width && !settings_.min_height) return;
  // Each side is its own constraint: an unset side is not limited.
  GdkGeometry geometry{};
  // An unset side gets 1, the smallest useful minimum, so GDK_HINT_MIN_SIZE leaves that side
  // effectively unlimited.
  geometry.min_width = settings_.min_width ? static_cast<int>(std::lround(*settings_.min_width)) : 1;
  geometry.min_height =
      settings_.min_height ? static_cast<int>(std::lround(*settings_.min_height)) : 1;
  // The values are logical pixels taken straight from the settings, rounded to the nearest
  // integer.
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

// Builds the window, then the browser inside it, connects the signals and starts the first load;
// the window is shown before the load begins.
Result<void> WebviewWindow::open(WebKitWebContext* context) {
  // window_ is the raw pointer every other method uses; alive() and the destructor depend on it.
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // window_ref_ holds a reference to the same toplevel alongside the raw pointer.
  window_ref_ = GObjectPtr<GtkWindow>::ref(window_);
  gtk_window_set_title(window_, settings_.title.c_str());
  // Without an inner size, GTK picks its own default size.
  if (settings_.inner_size) {
    gtk_window_set_default_size(window_, static_cast<int>(std::lround(settings_.inner_size->width)),
                                static_cast<int>(std::lround(settings_.inner_size->height)));
  }
  apply_min_size();

  // The browser arguments are read once and drive both the settings and the autoplay policy below.
  const EngineTuning tuning = engine_tuning(settings_.browser_args);
  auto web_settings = make_settings(tuning);
  auto content = make_content_manager();
  WebKitWebsitePolicies* policies = nullptr;
  if (tuning.autoplay_without_gesture) {
    // The policy exists only when autoplay is wanted; otherwise policies stays null and the view
    // is built without one.
    policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  }
  // Adopting a null pointer is allowed here, so the same owner line covers both cases.
  auto policies_owner = GObjectPtr<WebKitWebsitePolicies>::adopt(policies);
  // Two property lists because "website-policies" is passed only when a policy exists.
  GtkWidget* view = policies
      ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                web_settings.get(), "user-content-manager", content.get(),
                                "website-policies", policies, nullptr))
      : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                web_settings.get(), "user-content-manager", content.get(), nullptr));
  // view_ is cleared by on_destroy, which is why url() checks it separately from alive().
  view_ = WEBKIT_WEB_VIEW(view);
  // The browser fills the whole window as its only child.
  gtk_container_add(GTK_CONTAINER(window_), view);
  // Background and icon need both window_ and view_, so they run after the view is in place.
  apply_background();
  apply_icon();

  // Every handler receives this as data; the ids are kept so disconnect_handlers can cut them
  // before the object goes away.
  view_handlers_ = {
      g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this),
      g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this),
      g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this),
      g_signal_connect(view_, "create", G_CALLBACK(on_create), this),
  };
  window_handlers_ = {
      g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this),
      g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this),
      g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this),
      g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this),
      g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this),
      g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this),
  };

  // An App page is a path under the local origin, so a value of index.html loads the local origin
  // followed by /index.html; any other kind is loaded as written.
  const std::string address = settings_.page.kind == WebviewUrl::Kind::App
                                  ? std::string(kLocalOrigin) + "/" + settings_.page.value
                                  : settings_.page.value;
  gtk_widget_show_all(GTK_WIDGET(window_));
  webkit_web_view_load_uri(view_, address.c_str());
  return {};
}

// Opens the window before handing it out as a Window.
Result<std::unique_ptr<Window>> make_webview_window(const std::shared_ptr<AppState>& state,
                                                   WebKitWebContext* context,
                                                   const WindowBuilder::Settings& settings) {
  auto window = std::make_unique<WebviewWindow>(state, settings);
  // On failure the unique_ptr deletes the half-built window, and its destructor disconnects and
  // destroys whatever open() had created.
  if (auto opened = window->open(context); !opened) return std::unexpected(opened.error());
  return std::unique_ptr<Window>(std::move(window));
}

// ---- navigation ----

bool WebviewWindow::allowed(const std::string& address) {
  // Once the application state is gone, every navigation is refused.
  const auto state = state_.lock();
  if (!state) return false;
  return allow_navigation(*state, *this, settings_.navigation, address);
}

// The lambda captures this without ownership; it is valid only for synchronous use inside this
// window's own handlers.
NavigationTracker::Ask WebviewWindow::ask() {
  return [this](const std::string& address) { return allowed(address); };
}

// Returning TRUE means this handler settled the decision, here always by ignoring the request;
// FALSE lets the engine apply its default.
gboolean WebviewWindow::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  const NavigationTracker::Ask ask = self->ask();
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // New windows are never opened; the request counts as handled.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    // Navigations run in a fixed order: first the new-window test, then the tracker's check.
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const guint modifiers = webkit_navigation_action_get_modifiers(action);
      if (is_new_window_request(
              {.link_clicked = webkit_navigation_action_get_navigation_type(action) ==
                               WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
               .button = webkit_navigation_action_get_mouse_button(action),
               .ctrl = (modifiers & GDK_CONTROL_MASK) != 0,
               .shift = (modifiers & GDK_SHIFT_MASK) != 0})) {
        // A link opened with Ctrl, Shift or the middle button: a new-window request, which
        // opens nothing, as above.
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
      // The Sec-Fetch-Dest header, the URI and the previous address are passed on as empty strings
      // when absent, never as null.
      const char* dest = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
      const char* uri = webkit_uri_request_get_uri(request);
      const bool redirect = webkit_navigation_action_is_redirect(action);
      // As a redirect is decided, the top-level document's resource is still at the
      // address that redirected.
      WebKitWebResource* main = redirect ? webkit_web_view_get_main_resource(view) : nullptr;
      const char* from = main ? webkit_web_resource_get_uri(main) : nullptr;
      if (!self->navigation_.action(uri ? uri : "", redirect, dest ? dest : "", from ? from : "",
                                    ask)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;  // the engine's own decision
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri =
          webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      // Only the main frame's own document is checked here; subframes and subresources always go
      // through.
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      if (!self->navigation_.main_response(uri ? uri : "", ask)) {
        // Nothing of the refused document is shown; the current one stays.
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// Only the start of a load is reported to the tracker; the other load events are ignored.
void WebviewWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  if (event == WEBKIT_LOAD_STARTED) self->navigation_.main_load_started();
}

gboolean WebviewWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                       gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  // A cancel from the network layer is told apart from a real failure; the tracker decides what
  // each one means.
  const bool cancelled =
      error && error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED;
  const NavigationTracker::Ask ask = self->ask();
  // TRUE keeps the current document without an error page.
  return self->navigation_.main_load_failed(uri ? uri : "", cancelled, ask) ? TRUE : FALSE;
}

// The engine treats a null widget as a refusal to open the window.
GtkWidget* WebviewWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // window.open opens nothing and answers null
}

// ---- window events ----

gboolean WebviewWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  // Each configure event is compared with the last reported values, so a move and a resize each
  // send an event only when the value actually changed.
  auto* self = static_cast<WebviewWindow*>(data);
  const auto state = self->state_.lock();
  if (!state) return FALSE;
  // A failed read (window closed) reports nothing, for position and size alike.
  auto position = self->outer_position();
  if (position && (position->x != self->last_position_.x || position->y != self->last_position_.y)) {
    self->last_position_ = *position;
    dispatch_window_event(*state, *self, WindowEvent{WindowEvent::Kind::Moved, *position, {}});
  }
  auto size = self->inner_size();
  if (size && (size->width != self->last_size_.width || size->height != self->last_size_.height)) {
    self->last_size_ = *size;
    dispatch_window_event(*state, *self, WindowEvent{WindowEvent::Kind::Resized, {}, *size});
  }
  // FALSE lets the event continue to GTK's own handling.
  return FALSE;
}

// The core is told about the close request, but cannot stop it from here.
gboolean WebviewWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  if (const auto state = self->state_.lock()) {
    dispatch_window_event(*state, *self, WindowEvent{WindowEvent::Kind::CloseRequested, {}, {}});
  }
  return FALSE;  // the close goes ahead
}

gboolean WebviewWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  // Only changes to the fullscreen bit count as the window manager's answer; other state changes
  // are ignored.
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
    self->fullscreen_.answered(FullscreenIntent::Clock::now());
  }
  return FALSE;
}

// One handler serves both focus signals; event->in tells them apart.
gboolean WebviewWindow::on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  if (const auto state = self->state_.lock()) {
    const auto kind = event->in ? WindowEvent::Kind::Focused : WindowEvent::Kind::Unfocused;
    dispatch_window_event(*state, *self, WindowEvent{kind, {}, {}});
  }
  return FALSE;
}

// Runs when GTK destroys the window, whether the user closed it or the code did.
void WebviewWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  // Nothing may reach this object once the core has released it.
  self->disconnect_handlers();
  // destroyed_ tells the destructor that the widgets and handlers are already gone.
  self->destroyed_ = true;
  self->view_ = nullptr;
  // The core releases this object on the loop's next turn, not here: the window may be
  // closed from inside one of its own handlers (a navigation hook, say), which goes on
  // using it until it returns.
  struct Release {
    std::weak_ptr<AppState> state;
    Window* window;
  };
  // Release carries the window pointer and only a weak hold on the state, so the idle callback
  // does not keep the application alive.
  auto release = std::make_unique<Release>(Release{self->state_, self});
  // High idle priority runs the release soon after the current handlers return; the destroy notify
  // frees Release once the source is removed, whether or not the callback ran.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) -> gboolean {
        const auto* release = static_cast<Release*>(data);
        const auto state = release->state.lock();
        if (!state) return G_SOURCE_REMOVE;
        // The pointer is used only if the state still holds this window, so a window the core has
        // already released is never reported a second time.
        for (const auto& held : state->windows) {
          if (held.get() == release->window) {
            window_destroyed(*state, *release->window);
            break;
          }
        }
        return G_SOURCE_REMOVE;
      },
      release.release(), [](gpointer data) { std::unique_ptr<Release>(static_cast<Release*>(data)); });
}

// ---- window operations ----

double WebviewWindow::scale() const {
  // A closed window reports scale 1, so the conversions stay defined.
  return alive() ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1.0;
}

// Without a native GdkWindow (closed or not yet realized), an empty state is returned, which reads
// as neither fullscreen nor minimized.
GdkWindowState WebviewWindow::window_state() const {
  GdkWindow* native = alive() ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  return native ? gdk_window_get_state(native) : GdkWindowState{};
}

Result<bool> WebviewWindow::is_fullscreen() const {
  if (!alive()) return std::unexpected(closed_error());
  // What was asked last, while the window manager's answers are still coming.
  const bool reported = (window_state() & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return fullscreen_.fullscreen(reported, FullscreenIntent::Clock::now());
}

Result<void> WebviewWindow::set_fullscreen(bool on) {
  if (!alive()) return std::unexpected(closed_error());
  // The request is recorded together with the state reported right now, before GTK is asked, so
  // that later window-state events can be matched against it.
  fullscreen_.asked(on, (window_state() & GDK_WINDOW_STATE_FULLSCREEN) != 0,
                    FullscreenIntent::Clock::now());
  if (on) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
  return {};
}

Result<bool> WebviewWindow::is_maximized() const {
  if (!alive()) return std::unexpected(closed_error());
  // Read from GTK's own flag, not from window_state().
  return gtk_window_is_maximized(window_) != FALSE;
}

Result<bool> WebviewWindow::is_minimized() const {
  if (!alive()) return std::unexpected(closed_error());
  return (window_state() & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> WebviewWindow::is_visible() const {
  if (!alive()) return std::unexpected(closed_error());
  return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
}

Result<bool> WebviewWindow::is_decorated() const {
  if (!alive()) return std::unexpected(closed_error());
  return gtk_window_get_decorated(window_) != FALSE;
}

// GTK reports the size in logical pixels; it is converted to device pixels, with negative values
// clamped to 0.
Result<PhysicalSize> WebviewWindow::inner_size() const {
  if (!alive()) return std::unexpected(closed_error());
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  const double s = scale();
  return PhysicalSize{static_cast<std::uint32_t>(std::max(0, to_physical(width, s))),
                      static_cast<std::uint32_t>(std::max(0, to_physical(height, s)))};
}

Result<PhysicalPosition> WebviewWindow::outer_position() const {
  if (!alive()) return std::unexpected(closed_error());
  int x = 0, y = 0;
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  // On X11 the frame's own place, already in device pixels: GDK's answer below mixes two
  // values the window manager changes one after the other, and a maximize read between
  // them gives a place the window never had.
  if (const auto frame = x11_frame_origin(native)) return PhysicalPosition{frame->x, frame->y};
  // Outside X11, the root origin is used when a native window exists, and GTK's position
  // otherwise; both are logical and are scaled below.
  if (native) {
    gdk_window_get_root_origin(native, &x, &y);  // the frame's top-left corner
  } else {
    gtk_window_get_position(window_, &x, &y);
  }
  const double s = scale();
  return PhysicalPosition{to_physical(x, s), to_physical(y, s)};
}

Result<std::optional<Monitor>> WebviewWindow::current_monitor() const {
  if (!alive()) return std::unexpected(closed_error());
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  // A window with no native window or display is not an error: the result is simply an empty
  // optional.
  if (!native || !display) return std::optional<Monitor>{};
  GdkMonitor* monitor = monitor_at_window(display, native);
  if (!monitor) return std::optional<Monitor>{};
  return std::optional<Monitor>{describe_monitor(monitor)};
}

Result<std::vector<Monitor>> WebviewWindow::available_monitors() const {
  if (!alive()) return std::unexpected(closed_error());
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  std::vector<Monitor> monitors;
  // Without a display the loop runs zero times and an empty list is returned.
  const int count = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
      monitors.push_back(describe_monitor(monitor));
    }
  }
  return monitors;
}

Result<void> WebviewWindow::set_decorations(bool on) {
  if (!alive()) return std::unexpected(closed_error());
  gtk_window_set_decorated(window_, on ? TRUE : FALSE);
  return {};
}

// The reverse of to_physical: device pixels are divided by the scale, so x = 301 at scale 2
// becomes 150.5 and rounds to 151.
Result<void> WebviewWindow::set_position(PhysicalPosition position) {
  if (!alive()) return std::unexpected(closed_error());
  const double s = scale();
  gtk_window_move(window_, static_cast<int>(std::lround(position.x / s)),
                  static_cast<int>(std::lround(position.y / s)));
  return {};
}

Result<void> WebviewWindow::set_size(PhysicalSize size) {
  if (!alive()) return std::unexpected(closed_error());
  // An empty size is refused before any division takes place.
  if (size.width == 0 || size.height == 0) return fail("a window size must not be empty");
  const double s = scale();
  // Rounding can still yield 0 (a width of 1 at scale 3 gives 0.33), so each side is raised to at
  // least 1.
  gtk_window_resize(window_, std::max(1, static_cast<int>(std::lround(size.width / s))),
                    std::max(1, static_cast<int>(std::lround(size.height / s))));
  return {};
}

Result<void> WebviewWindow::maximize() {
  if (!alive()) return std::unexpected(closed_error());
  gtk_window_maximize(window_);
  return {};
}

// Only asks the window manager; the change arrives later as a window-state event.
Result<void> WebviewWindow::unminimize() {
  if (!alive()) return std::unexpected(closed_error());
  gtk_window_deiconify(window_);
  return {};
}

Result<void> WebviewWindow::show() {
  if (!alive()) return std::unexpected(closed_error());
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Result<void> WebviewWindow::set_focus() {
  if (!alive()) return std::unexpected(closed_error());
  // Focus goes to a shown window only: presenting a hidden one would show it.
  if (gtk_widget_get_visible(GTK_WIDGET(window_))) gtk_window_present(window_);
  return {};
}

Result<void> WebviewWindow::close() {
  if (!alive()) return std::unexpected(closed_error());
  // Behaves like the user's close button, so the delete-event handler runs and reports
  // CloseRequested.
  gtk_window_close(window_);
  return {};
}

Result<std::string> WebviewWindow::title() const {
  if (!alive()) return std::unexpected(closed_error());
  const char* title = gtk_window_get_title(window_);
  // A window with no title returns an empty string instead of failing.
  return std::string(title ? title : "");
}

Result<double> WebviewWindow::scale_factor() const {
  if (!alive()) return std::unexpected(closed_error());
  return scale();
}

std::string WebviewWindow::url() const {
  // Both checks are needed: view_ is cleared by on_destroy, and an empty string stands for no
  // page.
  if (!alive() || !view_) return {};
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

}  // namespace umbra::gtk

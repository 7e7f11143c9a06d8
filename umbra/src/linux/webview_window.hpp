/*
 * Wraps one GTK toplevel and its WebKit view behind the Window interface. Until open() runs,
 * window_ is null and alive() is false. The static on_* functions are the GTK and WebKit signal
 * callbacks and reach the object through their `self` argument. Their connection ids are kept per
 * source so that disconnect_handlers can remove them together. Queries report through Result, and
 * once the window is gone alive() keeps the native pointers from being handed out.
 */
#pragma once
// A GtkWindow holding one WebKitWebView.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "core/fullscreen_intent.hpp"
#include "linux/browser_args.hpp"
#include "linux/gobject_ptr.hpp"
#include "linux/navigation_tracker.hpp"

namespace umbra::gtk {

class WebviewWindow final : public Window {
 public:
  WebviewWindow(const std::shared_ptr<AppState>& state, const WindowBuilder::Settings& settings);
  ~WebviewWindow() override;
  // The static handlers receive this object as a raw `self` pointer, so an instance must stay at
  // one address for as long as they are connected; copying and assignment are deleted for that
  // reason.
  WebviewWindow(const WebviewWindow&) = delete;
  WebviewWindow& operator=(const WebviewWindow&) = delete;

  // Creates the native window and its browser and starts loading the page.
  Result<void> open(WebKitWebContext* context);

  const std::string& label() const override { return settings_.label; }
  Result<bool> is_fullscreen() const override;
  Result<void> set_fullscreen(bool on) override;
  Result<bool> is_maximized() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_visible() const override;
  Result<bool> is_decorated() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<std::optional<Monitor>> current_monitor() const override;
  Result<std::vector<Monitor>> available_monitors() const override;
  Result<void> set_decorations(bool on) override;
  Result<void> set_position(PhysicalPosition position) override;
  Result<void> set_size(PhysicalSize size) override;
  Result<void> maximize() override;
  Result<void> unminimize() override;
  Result<void> show() override;
  Result<void> set_focus() override;
  Result<void> close() override;
  Result<std::string> title() const override;
  Result<double> scale_factor() const override;
  std::string url() const override;
  std::string browser_args() const override { return settings_.browser_args; }
  // The window's browser; nullptr once the window is destroyed.
  WebKitWebView* web_view() const { return alive() ? view_ : nullptr; }

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_focus(GtkWidget*, GdkEventFocus*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  // Both conditions are needed: a window whose destruction has been seen counts as gone even while
  // window_ still holds its pointer.
  bool alive() const { return window_ != nullptr && !destroyed_; }
  // Disconnects every handler of ours from the browser and the window.
  void disconnect_handlers();
  bool allowed(const std::string& address);
  // The navigation question, as the tracker asks it.
  NavigationTracker::Ask ask();
  double scale() const;
  GdkWindowState window_state() const;
  void apply_background();
  void apply_icon();
  void apply_min_size();
  GObjectPtr<WebKitSettings> make_settings(const EngineTuning& tuning) const;
  GObjectPtr<WebKitUserContentManager> make_content_manager() const;

  // Held weakly, so the window does not keep the application state alive, although the constructor
  // takes a shared pointer.
  std::weak_ptr<AppState> state_;
  WindowBuilder::Settings settings_;
  GtkWindow* window_ = nullptr;  // owned by GTK's list of toplevels; referenced while open
  GObjectPtr<GtkWindow> window_ref_;
  WebKitWebView* view_ = nullptr;  // owned by the window
  // The window's signal ids are kept apart from the view's so that each id can be disconnected
  // from the instance that emitted it.
  std::vector<gulong> window_handlers_;
  std::vector<gulong> view_handlers_;
  bool destroyed_ = false;
  PhysicalPosition last_position_{INT32_MIN, INT32_MIN};
  PhysicalSize last_size_{0, 0};
  NavigationTracker navigation_;
  FullscreenIntent fullscreen_;  // what was last asked of the window manager
};

}  // namespace umbra::gtk

#pragma once
// A window with no display behind it, for unit tests: every query answers from a public
// member a test may set, and every change succeeds without doing anything, except the
// full-screen switch, which is recorded.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "umbra/window.hpp"

namespace zintu_test {

class FakeWindow : public umbra::Window {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  umbra::Result<bool> is_fullscreen() const override {
    if (fullscreen_unreadable) return umbra::fail("cannot tell");
    return fullscreen;
  }
  umbra::Result<void> set_fullscreen(bool on) override {
    fullscreen_sets.push_back(on);
    fullscreen = on;
    return set_fullscreen_result;
  }
  umbra::Result<bool> is_maximized() const override { return maximized; }
  umbra::Result<bool> is_minimized() const override { return false; }
  umbra::Result<bool> is_visible() const override { return true; }
  umbra::Result<bool> is_decorated() const override { return true; }
  umbra::Result<umbra::PhysicalSize> inner_size() const override { return size; }
  umbra::Result<umbra::PhysicalPosition> outer_position() const override { return position; }
  umbra::Result<std::optional<umbra::Monitor>> current_monitor() const override { return monitor; }
  umbra::Result<std::vector<umbra::Monitor>> available_monitors() const override {
    return std::vector<umbra::Monitor>{};
  }
  umbra::Result<void> set_decorations(bool) override { return {}; }
  umbra::Result<void> set_position(umbra::PhysicalPosition) override { return {}; }
  umbra::Result<void> set_size(umbra::PhysicalSize) override { return {}; }
  umbra::Result<void> maximize() override { return {}; }
  umbra::Result<void> unminimize() override { return {}; }
  umbra::Result<void> show() override { return {}; }
  umbra::Result<void> set_focus() override { return {}; }
  umbra::Result<void> close() override { return {}; }
  std::string url() const override { return {}; }

  bool fullscreen = false;
  bool fullscreen_unreadable = false;            // is_fullscreen() fails
  std::vector<bool> fullscreen_sets;             // every set_fullscreen() argument
  umbra::Result<void> set_fullscreen_result{};   // what set_fullscreen() answers
  umbra::Result<bool> maximized = false;
  umbra::PhysicalSize size{};
  umbra::PhysicalPosition position{};
  umbra::Result<std::optional<umbra::Monitor>> monitor = std::optional<umbra::Monitor>{};

 private:
  std::string label_;
};

}  // namespace zintu_test

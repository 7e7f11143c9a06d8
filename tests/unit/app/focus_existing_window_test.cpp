// The running client's answer to a later start: window "main" is brought back from the
// taskbar and then focused; nothing else is touched, and a failing step does not stop it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../umbra/src/core/app_state.hpp"
#include "fake_window.hpp"
#include "src/lib/focus_existing_window.hpp"

namespace {

class RecordingWindow final : public zintu_test::FakeWindow {
 public:
  RecordingWindow(std::string label, std::vector<std::string>& log, bool failing)
      : FakeWindow(std::move(label)), log_(log), failing_(failing) {}
  umbra::Result<void> unminimize() override { return record("unminimize"); }
  umbra::Result<void> set_focus() override { return record("set_focus"); }
  umbra::Result<void> show() override { return record("show"); }
  umbra::Result<void> maximize() override { return record("maximize"); }
  umbra::Result<void> close() override { return record("close"); }

 private:
  umbra::Result<void> record(std::string what) {
    log_.push_back(label() + " " + what);
    if (failing_) return umbra::fail("the window is going away");
    return {};
  }
  std::vector<std::string>& log_;
  bool failing_;
};

struct Case {
  const char* what;
  std::vector<std::string> labels;
  bool failing;
  std::vector<std::string> expected;
};

TEST(FocusExistingWindow, UnminimizesThenFocusesWindowMainOnly) {
  const std::vector<Case> cases = {
      {"window main", {"main"}, false, {"main unminimize", "main set_focus"}},
      {"a failing step does not stop the next", {"main"}, true, {"main unminimize", "main set_focus"}},
      {"other windows are left alone", {"other", "main"}, false, {"main unminimize", "main set_focus"}},
      {"no window main: nothing happens", {"other"}, false, {}},
      {"no window at all", {}, false, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> log;
    auto state = std::make_shared<umbra::AppState>();
    for (const auto& label : c.labels) {
      state->windows.push_back(std::make_unique<RecordingWindow>(label, log, c.failing));
    }
    zintu::focus_existing_window(umbra::AppHandle(state), {"/usr/bin/zintu", "--x"}, "/home/p");
    EXPECT_EQ(log, c.expected) << c.what;
  }
}

}  // namespace

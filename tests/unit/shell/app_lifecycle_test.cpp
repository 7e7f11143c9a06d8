// The application's life cycle on a stand-in backend (no display): plugin order at build
// and at exit, the setup hook, the window hooks, the end of the loop, navigation checks.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "../../../umbra/src/core/app_state.hpp"
#include "fake_platform.hpp"
#include "fake_window.hpp"
#include "fatal_end.hpp"
#include "umbra/fatal.hpp"
#include "umbra/plugins/opener.hpp"

namespace {

using Log = std::vector<std::string>;

// Records every hook as one line in the shared log, as "<hook> <name> <details>", so a test can
// compare the whole order of calls at once. The constructor flags make setup fail, or make the
// plugin refuse every navigation.
class RecordingPlugin final : public umbra::Plugin {
 public:
  RecordingPlugin(std::string name, Log& log, bool fail_setup = false, bool allow = true)
      : name_(std::move(name)), log_(log), fail_setup_(fail_setup), allow_(allow) {}
  std::string_view name() const override { return name_; }
  umbra::Result<void> setup(umbra::AppHandle& app, const nlohmann::json& config) override {
    // A plugin without an entry in the config sees the JSON null. "filed" means app.plugin(name)
    // already returns this plugin while its own setup runs.
    log_.push_back("setup " + name_ + " " + config.dump() +
                   (app.plugin(name_) == this ? " filed" : " unfiled"));
    if (fail_setup_) return umbra::fail("cannot start");
    return {};
  }
  void on_window_created(umbra::Window& window) override {
    log_.push_back("created " + name_ + " " + window.label());
  }
  void on_window_event(umbra::Window& window, const umbra::WindowEvent& event) override {
    log_.push_back("event " + name_ + " " + window.label() + " " +
                   std::to_string(static_cast<int>(event.kind)));
  }
  bool on_navigation(umbra::Window&, const umbra::Url& url) override {
    log_.push_back("navigation " + name_ + " " + url.href());
    return allow_;
  }
  // Holding the log by reference requires it to outlive the plugin. Each test declares its Harness
  // before the app, so the app and its plugins are destroyed first.
  void on_exit(umbra::AppHandle&) override { log_.push_back("exit " + name_); }

 private:
  std::string name_;
  Log& log_;
  bool fail_setup_;
  bool allow_;
};

// A window that logs when the shell lets it go.
class FakeWindow final : public zintu_test::FakeWindow {
 public:
  FakeWindow(std::string label, Log& log) : zintu_test::FakeWindow(std::move(label)), log_(log) {}
  // The destructor marks the moment the shell destroys the window, so tests can place the release
  // before or after the exit hooks.
  ~FakeWindow() override { log_.push_back("released " + label()); }

 private:
  Log& log_;
};

// Runs the first turn, then whatever the test scheduled, as the loop's later events.
class FakeBackend final : public zintu_test::FakePlatform {
 public:
  explicit FakeBackend(Log& log, bool fail_start = false) : log_(log), fail_start_(fail_start) {}
  umbra::Result<void> start() override {
    log_.push_back("loop created");
    if (fail_start_) return umbra::fail("no display");
    return {};
  }
  // Later events run first in, first out. Each one is moved out and erased before it is called, so
  // it can schedule further events without disturbing the one that is running. The last log line
  // tells whether quit was called ("loop ended") or the queue simply ran dry ("loop idle").
  void run(std::function<void()> first_turn) override {
    log_.push_back("loop runs");
    first_turn();
    while (!quit_ && !events.empty()) {
      auto next = std::move(events.front());
      events.erase(events.begin());
      next();
    }
    log_.push_back(quit_ ? "loop ended" : "loop idle");
  }
  // This only sets the flag. The loop stops before the next scheduled event, so any event queued
  // behind the one that led to quit never runs.
  void quit() override { quit_ = true; }
  umbra::Result<std::unique_ptr<umbra::Window>> create_window(
      const std::shared_ptr<umbra::AppState>&, const umbra::WindowBuilder::Settings& settings) override {
    log_.push_back("window " + settings.label + " " + settings.title);
    // It hands back the logging window, so its release shows up in the same log.
    return std::make_unique<FakeWindow>(settings.label, log_);
  }
  umbra::Result<void> open_uri(std::string_view url) override {
    log_.push_back("open " + std::string(url));
    return {};
  }
  // Tests fill this from inside the setup hook; these are the turns the loop runs after the first.
  std::vector<std::function<void()>> events;

 private:
  Log& log_;
  bool fail_start_;
  bool quit_ = false;
};

// The backend is owned by the built app. The raw pointer is only a view of it, set before building
// so that the setup hook can queue events.
struct Harness {
  Log log;
  FakeBackend* backend = nullptr;

  umbra::Result<umbra::App> build(std::vector<std::unique_ptr<umbra::Plugin>> plugins,
                                  umbra::SetupHook setup, umbra::AppContext context = {},
                                  bool fail_start = false) {
    auto owned = std::make_unique<FakeBackend>(log, fail_start);
    backend = owned.get();
    // The command handler declines every call; these tests send none.
    return umbra::build_app(std::move(plugins), [](umbra::CommandCall&) { return false; },
                            std::move(setup), std::move(context), std::move(owned));
  }
};

std::vector<std::unique_ptr<umbra::Plugin>> three_plugins(Log& log) {
  std::vector<std::unique_ptr<umbra::Plugin>> plugins;
  plugins.push_back(std::make_unique<RecordingPlugin>("single-instance", log));
  plugins.push_back(std::make_unique<RecordingPlugin>("window-state", log));
  plugins.push_back(std::make_unique<RecordingPlugin>("opener", log));
  return plugins;
}

// The plugin setups run in list order, inside build, right after the backend starts. The setup
// hook runs only in the loop's first turn. On the window's destruction each plugin hears the
// event, in order, before the window is released. The exit hooks follow in the same order after
// the loop ends.
TEST(AppLifecycle, PluginsInitialiseInOrderAndHearTheExitInOrder) {
  Harness h;
  umbra::AppContext context;
  context.config.plugin_configs["window-state"] = nlohmann::json{{"file", "x"}};
  int setup_runs = 0;
  auto app = h.build(three_plugins(h.log),
                     [&](umbra::App& app) -> umbra::Result<void> {
                       ++setup_runs;
                       h.log.push_back("setup hook");
                       auto window = umbra::WindowBuilder(app, "main", umbra::WebviewUrl::app("index.html"))
                                         .title("Zintu")
                                         .build();
                       // A failed window build fails the setup hook with the same error.
                       if (!window) return std::unexpected(window.error());
                       // The user closes the window on a later turn.
                       h.backend->events.push_back([&h, handle = app.handle()] {
                         umbra::window_destroyed(*umbra::state_of(handle), *handle.get_window("main"));
                       });
                       return {};
                     },
                     std::move(context));
  ASSERT_TRUE(app) << app.error().message;
  EXPECT_EQ(h.log, (Log{"loop created", "setup single-instance null filed",
                        "setup window-state {\"file\":\"x\"} filed", "setup opener null filed"}));
  // Clearing the log here leaves only what run() itself logs.
  h.log.clear();

  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(setup_runs, 1);
  EXPECT_EQ(h.log, (Log{"loop runs", "setup hook", "window main Zintu",
                        "created single-instance main", "created window-state main",
                        "created opener main", "event single-instance main 3",
                        "event window-state main 3", "event opener main 3", "released main",
                        "loop ended", "exit single-instance", "exit window-state",
                        "exit opener"}));
}

// Destroying "one" must not quit the loop, because the second event still runs. Destroying "two"
// must quit it before the third event, whose ADD_FAILURE would otherwise fire.
TEST(AppLifecycle, TheLoopEndsOnlyWithTheLastWindow) {
  Harness h;
  auto app = h.build({}, [&](umbra::App& app) -> umbra::Result<void> {
    for (const char* label : {"one", "two"}) {
      if (!umbra::WindowBuilder(app, label, umbra::WebviewUrl::app("index.html")).build()) {
        return umbra::fail("window");
      }
    }
    // A second window under a taken label is refused.
    EXPECT_FALSE(umbra::WindowBuilder(app, "one", umbra::WebviewUrl::app("x")).build());
    auto handle = app.handle();
    h.backend->events.push_back([handle] {
      umbra::window_destroyed(*umbra::state_of(handle), *handle.get_window("one"));
      EXPECT_EQ(handle.get_window("one"), nullptr);
      EXPECT_NE(handle.get_window("two"), nullptr);
    });
    h.backend->events.push_back([handle] {
      umbra::window_destroyed(*umbra::state_of(handle), *handle.get_window("two"));
    });
    h.backend->events.push_back([] { ADD_FAILURE() << "the loop went on after the last window"; });
    return {};
  });
  ASSERT_TRUE(app);
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(h.log.back(), "loop ended");
}

// exit(3) in the setup hook makes run() return 3. No title was set, hence "window main " with a
// trailing space. The open window never gets a destroy event: it is released only after the exit
// hooks have run.
TEST(AppLifecycle, ExitWithOpenWindowsReleasesThemAfterTheExitHooks) {
  Harness h;
  std::vector<std::unique_ptr<umbra::Plugin>> plugins;
  plugins.push_back(std::make_unique<RecordingPlugin>("p", h.log));
  auto app = h.build(std::move(plugins), [&](umbra::App& app) -> umbra::Result<void> {
    (void)umbra::WindowBuilder(app, "main", umbra::WebviewUrl::app("index.html")).build();
    app.handle().exit(3);
    return {};
  });
  ASSERT_TRUE(app);
  h.log.clear();
  EXPECT_EQ(app->run(), 3);
  EXPECT_EQ(h.log, (Log{"loop runs", "window main ", "created p main", "loop ended", "exit p",
                        "released main"}));
}

// A failing plugin setup stops the build at that plugin. The later plugin "never" is not set up,
// and the error is prefixed with "plugin <name>: ". A failing backend start returns its message
// unchanged, before any plugin setup.
TEST(AppLifecycle, BuildFailures) {
  {
    Harness h;
    std::vector<std::unique_ptr<umbra::Plugin>> plugins;
    plugins.push_back(std::make_unique<RecordingPlugin>("first", h.log));
    plugins.push_back(std::make_unique<RecordingPlugin>("broken", h.log, /*fail_setup=*/true));
    plugins.push_back(std::make_unique<RecordingPlugin>("never", h.log));
    auto app = h.build(std::move(plugins), {});
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error().message, "plugin broken: cannot start");
    EXPECT_EQ(h.log, (Log{"loop created", "setup first null filed", "setup broken null filed"}));
  }
  {
    Harness h;
    auto app = h.build(three_plugins(h.log), {}, {}, /*fail_start=*/true);
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error().message, "no display");
    EXPECT_EQ(h.log, (Log{"loop created"}));  // no plugin was initialised
  }
}

// The "threadsafe" style re-runs the test binary for the death test. The anchored pattern demands
// exactly one report line: the hook's error behind "Failed to setup app: ".
TEST(AppLifecycleDeathTest, SetupHookErrorEndsTheProcessThroughTheFatalPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Harness h;
        std::vector<std::unique_ptr<umbra::Plugin>> plugins;
        plugins.push_back(std::make_unique<RecordingPlugin>("p", h.log));
        auto app = h.build(std::move(plugins), [](umbra::App&) -> umbra::Result<void> {
          return umbra::fail("Could not find the browser runtime");
        });
        if (app) app->run();
      },
      fatal_end::predicate(), "^Failed to setup app: Could not find the browser runtime\n$");
}

// The report is the context, ": ", then the message, on one line.
TEST(AppLifecycleDeathTest, FatalWritesOneReportAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(umbra::fatal("error while running the Zintu client", "plugin x: broken"),
              fatal_end::predicate(),
              "^error while running the Zintu client: plugin x: broken\n$");
}

// The opener is found under its own name, and an unknown name gives null. The address reaches the
// backend's open_uri as given, space included.
TEST(AppLifecycle, DefaultBuilderHooksAndTheOpener) {
  Harness h;
  std::vector<std::unique_ptr<umbra::Plugin>> plugins;
  plugins.push_back(umbra::opener::init());
  auto app = h.build(std::move(plugins), [](umbra::App&) -> umbra::Result<void> { return {}; });
  ASSERT_TRUE(app);
  const auto handle = app->handle();
  ASSERT_NE(handle.plugin(umbra::opener::kPluginName), nullptr);
  EXPECT_EQ(handle.plugin("absent"), nullptr);
  EXPECT_TRUE(umbra::opener::open_in_system_browser(handle, "https://example.com/a b"));
  EXPECT_EQ(h.log.back(), "open https://example.com/a b");  // handed over unchanged
}

// The hook is asked first, and a refusal there stops everything. The plugins are then asked in
// list order, and the first refusal stops the rest. An address that does not parse is allowed
// without asking anyone.
TEST(AppLifecycle, NavigationAsksTheHookThenThePluginsInOrder) {
  struct Case {
    const char* address;
    bool hook_allows;
    bool plugin_allows;
    bool expected;
    Log asked;
  };
  const Case cases[] = {
      {"https://zintu.gg/", true, true, true,
       {"hook https://zintu.gg/", "navigation a https://zintu.gg/", "navigation b https://zintu.gg/"}},
      {"https://other.test/x", false, true, false, {"hook https://other.test/x"}},
      {"https://zintu.gg/", true, false, false,
       {"hook https://zintu.gg/", "navigation a https://zintu.gg/"}},
      // An address that does not parse proceeds without anyone being asked.
      {"http://[::1", false, false, true, {}},
      {"not an address", false, false, true, {}},
  };
  // Each case gets a fresh app. The log is cleared after building, so only the questions about
  // this address are compared.
  for (const Case& c : cases) {
    Harness h;
    std::vector<std::unique_ptr<umbra::Plugin>> plugins;
    plugins.push_back(std::make_unique<RecordingPlugin>("a", h.log, false, c.plugin_allows));
    plugins.push_back(std::make_unique<RecordingPlugin>("b", h.log, false, true));
    auto app = h.build(std::move(plugins), {});
    ASSERT_TRUE(app);
    h.log.clear();
    FakeWindow window("main", h.log);
    const umbra::NavigationHook hook = [&](const umbra::Url& url) {
      h.log.push_back("hook " + url.href());
      return c.hook_allows;
    };
    EXPECT_EQ(umbra::allow_navigation(*umbra::state_of(app->handle()), window, hook, c.address), c.expected)
        << c.address;
    EXPECT_EQ(h.log, c.asked) << c.address;
  }
}

}  // namespace

// One call from the endpoint's gate to its answer, on a stand-in backend: the access
// check before anything else, the arguments, the program's dispatcher and the shell's
// own owners, and the answer sent exactly once whatever the command does.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "../../../umbra/src/core/command_dispatch.hpp"
#include "fake_platform.hpp"
#include "fake_window.hpp"
#include "remote_grant.hpp"
#include "umbra/glob.hpp"

namespace {

using zintu_test::grant_of;

// A window on a 144 Hz monitor whose maximised state cannot be read.
struct StubWindow : zintu_test::FakeWindow {
  // The size, position and monitor set here are what the window queries in the dispatch tests echo
  // back; a failed maximised state makes is_maximized answer with this error text.
  explicit StubWindow(std::string label) : zintu_test::FakeWindow(std::move(label)) {
    maximized = umbra::fail("cannot tell");
    size = {1600, 900};
    position = {-5, 7};
    umbra::Monitor screen;
    screen.size = {1920, 1200};
    screen.refresh_hz = 144;
    monitor = std::optional<umbra::Monitor>{screen};
  }
};

class StubBackend final : public zintu_test::FakePlatform {
 public:
  // Windows made through the application are StubWindows too, carrying the label from the builder
  // settings.
  umbra::Result<std::unique_ptr<umbra::Window>> create_window(
      const std::shared_ptr<umbra::AppState>&, const umbra::WindowBuilder::Settings& s) override {
    return std::make_unique<StubWindow>(s.label);
  }
};

// The program's side: names beginning with "take" are answered with the name, "throw"
// throws, "silent" is taken without an answer, "twice" is answered twice, anything else
// is declined.
bool program_dispatcher(umbra::CommandCall& call) {
  const std::string& name = call.command;
  if (name.starts_with("take")) {
    call.resolve(nlohmann::json{{"took", name}, {"grants", call.grants.size()},
                                {"window", call.webview_label}});
  } else if (name == "throw") {
    throw std::runtime_error("no luck");
  } else if (name == "read_url") {
    auto url = call.string_arg("url");
    // The url argument's own error text goes back as the rejection, which is how the nesting test
    // sees string_arg's type message.
    if (url) call.resolve(*url);
    else call.reject(url.error().message);
  } else if (name == "silent") {
  } else if (name == "twice") {
    call.resolve(1);
    // Only the first resolve reaches the page; the responder ignores the second.
    call.resolve(2);
  } else if (name == "late_decline") {
    // The rejection already answers the call, so returning false afterwards does not add a "not
    // found" answer.
    call.reject("answered, then declined");
    return false;
  } else {
    return false;
  }
  return true;
}

// Builds one application with the program's dispatcher and the stub backend, then pushes two
// windows, "main" and "other", straight into the shared state; `main` and `other` point at windows
// the state owns.
struct Fixture {
  std::shared_ptr<umbra::AppState> state;
  StubWindow* main = nullptr;
  StubWindow* other = nullptr;

  Fixture() {
    umbra::AppContext context;
    context.product.name = "Zintu";
    context.product.version = *umbra::Version::parse("2.0.0-rc.1");
    context.config.identifier = "gg.zintu.client";
    context.grant = grant_of({"take_this", "read_url", "throw", "silent", "twice", "late_decline", "unknown",
                              "plugin:tray|set_icon", "plugin:nobar", "plugin:app|version",
                              "plugin:app|name", "plugin:app|identifier", "plugin:app|bundle_type",
                              "plugin:app|register_listener", "plugin:app|exit_now",
                              "plugin:window|is_fullscreen", "plugin:window|inner_size",
                              "plugin:window|outer_position", "plugin:window|is_maximized",
                              "plugin:window|current_monitor", "plugin:window|title",
                              "plugin:webview|get_all_webviews", "plugin:webview|webview_size",
                              "plugin:webview|webview_position",
                              "plugin:webview|internal_toggle_devtools"});
    auto app = umbra::build_app({}, program_dispatcher, nullptr, std::move(context),
                                std::make_unique<StubBackend>());
    // EXPECT is used because ASSERT macros cannot appear in a constructor.
    EXPECT_TRUE(app.has_value());
    state = umbra::state_of(app->handle());
    for (const char* label : {"main", "other"}) {
      auto window = std::make_unique<StubWindow>(label);
      (label == std::string("main") ? main : other) = window.get();
      state->windows.push_back(std::move(window));
    }
  }

  struct Outcome {
    std::vector<umbra::CallReply> replies;
    int body_reads = 0;
  };
  // Runs one command into `window` (main by default) and returns every reply sent plus how often
  // the body was read. The reader and the responder capture `out` by reference, so the tests rely
  // on run_call answering before it returns.
  Outcome call(std::string command, std::string body = "{}", std::string origin = "https://zintu.gg",
               umbra::Window* window = nullptr, bool read_fails = false) {
    Outcome out;
    umbra::CallInput input{std::move(command), std::move(origin), "application/json",
                           [&out, body, read_fails]() -> umbra::Result<std::vector<std::uint8_t>> {
                             ++out.body_reads;
                             // With read_fails set every read fails, which the admitted-calls test
                             // expects back as "cannot read the arguments" with this text
                             // appended.
                             if (read_fails) return umbra::fail("stream closed");
                             return std::vector<std::uint8_t>(body.begin(), body.end());
                           }};
    umbra::CallResponder responder(
        [&out](umbra::CallReply reply) { out.replies.push_back(std::move(reply)); }, input.command);
    umbra::run_call(state, window ? window : main, std::move(input), std::move(responder));
    return out;
  }
};

// Renders a success as compact JSON and a failure as "error: " plus its text, so both compare as
// one string.
std::string text_of(const umbra::CallReply& reply) {
  return reply ? reply->dump() : "error: " + reply.error();
}

TEST(CommandDispatch, RefusedCallsNeverRunAndTheirArgumentsAreNeverRead) {
  Fixture f;
  struct Case {
    const char* why;
    std::string command, origin;
    umbra::Window* window;
  };
  const std::vector<Case> cases = {
      {"another site", "take_this", "https://other.test", f.main},
      {"plain http", "take_this", "http://zintu.gg", f.main},
      {"unparsable origin", "take_this", "zintu.gg", f.main},
      {"another window", "take_this", "https://zintu.gg", f.other},
      {"a name not in the grant", "take_that", "https://zintu.gg", f.main},
      {"the same name in capitals", "TAKE_THIS", "https://zintu.gg", f.main},
      {"a shell command not in the grant", "plugin:window|set_fullscreen", "https://zintu.gg", f.main},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The body "{not json" would turn any read of the arguments into a different answer, and
    // body_reads staying 0 shows the refusal came before reading.
    const auto out = f.call(c.command, "{not json", c.origin, c.window);
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(text_of(out.replies[0]), "error: Command " + c.command + " not allowed by ACL");
    EXPECT_EQ(out.body_reads, 0);
  }
  // No refused case ran set_fullscreen, so main's fullscreen flag is still false.
  EXPECT_FALSE(f.main->fullscreen);

  // Without an access check of its own the shell admits nothing.
  f.state->access.reset();
  EXPECT_EQ(text_of(f.call("take_this").replies.at(0)), "error: Command take_this not allowed by ACL");
}

TEST(CommandDispatch, AdmittedCallsReachTheirOwnerAndAreAnsweredOnce) {
  Fixture f;
  struct Case {
    std::string command, body, reply;
  };
  // A declined name answers "Command … not found", a silent command's dropped responder answers
  // for it, and an exception becomes "command … failed". exit_now is granted yet unknown to the
  // app owner. webview_size repeats the window's 1600×900, while webview_position is 0,0 rather
  // than the window's -5,7, and the monitor's 144 Hz does not appear.
  const std::vector<Case> cases = {
      {"take_this", "{}", R"({"grants":1,"took":"take_this","window":"main"})"},
      {"unknown", "{}", "error: Command unknown not found"},
      {"silent", "{}", "error: command silent was dropped without an answer"},
      {"twice", "{}", "1"},
      {"late_decline", "{}", "error: answered, then declined"},
      {"throw", "{}", "error: command throw failed: no luck"},
      {"take_this", "{\"a\":", "error: invalid arguments for command take_this: the arguments are not JSON"},
      {"plugin:tray|set_icon", "{}", "error: plugin tray not found"},
      {"plugin:nobar", "{}", "error: plugin nobar not found"},
      {"plugin:app|version", "{}", R"("2.0.0-rc.1")"},
      {"plugin:app|name", "{}", R"("Zintu")"},
      {"plugin:app|identifier", "{}", R"("gg.zintu.client")"},
      {"plugin:app|bundle_type", "{}", "null"},
      {"plugin:app|register_listener", "{}", "error: app events are not available in this shell"},
      {"plugin:app|exit_now", "{}", "error: Command plugin:app|exit_now not found"},
      {"plugin:window|is_fullscreen", "{}", "false"},
      {"plugin:window|inner_size", "{}", R"({"height":900,"width":1600})"},
      {"plugin:window|outer_position", "{}", R"({"x":-5,"y":7})"},
      {"plugin:window|is_maximized", "{}", "error: cannot tell"},
      {"plugin:window|current_monitor", "{}",
       R"({"name":null,"position":{"x":0,"y":0},"scaleFactor":1.0,"size":{"height":1200,"width":1920}})"},
      {"plugin:window|title", "{}", "error: the window's title is not known"},
      {"plugin:window|is_fullscreen", R"({"label":"nowhere"})", "error: window not found"},
      {"plugin:webview|get_all_webviews", "{}",
       R"([{"label":"main","windowLabel":"main"},{"label":"other","windowLabel":"other"}])"},
      {"plugin:webview|webview_size", "{}", R"({"height":900,"width":1600})"},
      {"plugin:webview|webview_position", "{}", R"({"x":0,"y":0})"},
      {"plugin:webview|internal_toggle_devtools", "{}",
       "error: developer tools are not available in this shell"},
      {"plugin:window|is_fullscreen", R"({"label":7})", "error: the window label must be text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.body);
    const auto out = f.call(c.command, c.body);
    // Every command here, "twice" and "silent" included, produces exactly one reply.
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(text_of(out.replies[0]), c.reply);
  }
  // A window query may name another window of the application.
  f.other->fullscreen = true;
  EXPECT_EQ(text_of(f.call("plugin:window|is_fullscreen", R"({"label":"other"})").replies.at(0)),
            "true");
  // Arguments that cannot be read are an answer too.
  const auto unread = f.call("take_this", "{}", "https://zintu.gg", nullptr, /*read_fails=*/true);
  EXPECT_EQ(text_of(unread.replies.at(0)),
            "error: cannot read the arguments of command take_this: stream closed");
}

// The channel-data fetch passes the access check from every page, and this shell builds
// no owner for it (nor for the tray): such calls are answered without reading their
// arguments, whoever makes them.
TEST(CommandDispatch, CallsOfOwnersThisShellLacksAreAnsweredUnread) {
  Fixture f;
  struct Case {
    std::string command, origin, reply;
  };
  const std::vector<Case> cases = {
      {"plugin:__umbra-channel__|fetch", "https://other.test", "plugin __umbra-channel__ not found"},
      {"plugin:__umbra-channel__|fetch", "null", "plugin __umbra-channel__ not found"},
      {"plugin:__umbra-channel__|fetch", "https://zintu.gg", "plugin __umbra-channel__ not found"},
      {"plugin:tray|set_icon", "https://zintu.gg", "plugin tray not found"},
      {"plugin:nobar", "https://zintu.gg", "plugin nobar not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " from " + c.origin);
    const auto out = f.call(c.command, "{not json", c.origin);
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(text_of(out.replies[0]), "error: " + c.reply);
    EXPECT_EQ(out.body_reads, 0);
  }
}

// An argument nested tens of thousands of levels deep is refused with the malformed-
// arguments answer before any command reads it; a command that reads an argument at the
// deepest accepted nesting copies it safely.
TEST(CommandDispatch, ArgumentsNestedTooDeeplyAreRefusedBeforeTheCommandRuns) {
  Fixture f;
  // deep_url wraps "x" in `depth` arrays inside the outer object, so the nesting is depth + 1: 127
  // gives 128, which the reader accepts and string_arg then refuses because url is an array, while
  // 128 gives 129 and is refused before the command runs.
  const auto deep_url = [](std::size_t depth) {
    return "{\"url\":" + std::string(depth, '[') + "\"x\"" + std::string(depth, ']') + "}";
  };
  struct Case {
    std::string body, reply;
  };
  const std::vector<Case> cases = {
      {deep_url(127), "error: invalid args `url` for command `read_url`: type must be string, but is array"},
      {deep_url(128), "error: invalid arguments for command read_url: the arguments are nested more than 128 deep"},
      {deep_url(70'000), "error: invalid arguments for command read_url: the arguments are nested more than 128 deep"},
      {R"({"url":"https://zintu.gg/"})", R"("https://zintu.gg/")"},
  };
  for (const Case& c : cases) {
    // Only the first 40 characters go into the trace, so a 70,000-bracket body does not flood the
    // log.
    SCOPED_TRACE(c.body.substr(0, 40));
    const auto out = f.call("read_url", c.body);
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(text_of(out.replies[0]), c.reply);
  }
}

TEST(CommandDispatch, ABrowserOfNoWindowIsRefused) {
  Fixture f;
  std::vector<umbra::CallReply> replies;
  // There is no window and no body reader at all, so the refusal has to come before any argument
  // is read; "x" is only the name a dropped answer would use.
  umbra::run_call(f.state, nullptr,
                  {"take_this", "https://zintu.gg", "application/json", nullptr},
                  umbra::CallResponder(
                      [&](umbra::CallReply reply) { replies.push_back(std::move(reply)); }, "x"));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(text_of(replies[0]), "error: Command take_this not allowed by ACL");
}

}  // namespace

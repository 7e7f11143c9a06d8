// The four host commands: which names the dispatcher takes, and what each command answers
// and does, on a stand-in window and opener.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_window.hpp"
#include "src/lib/host_commands.hpp"

namespace {

// The window the commands act on; setting full screen is recorded, and what it answers
// is ignored by the caller.
struct StubWindow : zintu_test::FakeWindow {
  StubWindow() { set_fullscreen_result = umbra::fail("ignored by the caller"); }
};

// One call of the dispatcher: whether it took the call, what it answered, what it opened.
struct Outcome {
  bool taken = false;
  std::size_t answered_in_call = 0;  // replies sent before the dispatcher returned
  std::vector<umbra::CallReply> replies;
  std::vector<std::string> opened;
};

Outcome call(std::string name, umbra::CallPayload args = nlohmann::json::object(),
             umbra::Window* window = nullptr) {
  Outcome out;
  {
    umbra::CommandCall c(
        name, std::move(args), umbra::AppHandle(nullptr), window,
        umbra::CallResponder([&out](umbra::CallReply r) { out.replies.push_back(std::move(r)); },
                             name));
    out.taken = zintu::run_host_command(
        c, [&out](std::string_view href) { out.opened.emplace_back(href); });
    out.answered_in_call = out.replies.size();
  }
  // A taken call is answered once before the dispatcher returns; a declined one is left
  // unanswered, for the shell.
  EXPECT_EQ(out.answered_in_call, out.taken ? 1u : 0u) << name;
  return out;
}

std::string reply_text(const Outcome& out) {
  if (out.replies.size() != 1) return "<" + std::to_string(out.replies.size()) + " replies>";
  const auto& r = out.replies[0];
  return r ? r->dump() : "error: " + r.error();
}

TEST(HostCommands, OnlyTheFourExactNamesAreTaken) {
  using zintu::HostCommand;
  struct Case {
    std::string name;
    std::optional<HostCommand> command;
  };
  const std::vector<Case> cases = {
      {"client_info", HostCommand::ClientInfo},
      {"display_hz", HostCommand::DisplayHz},
      {"open_external", HostCommand::OpenExternal},
      {"toggle_fullscreen", HostCommand::ToggleFullscreen},
      {"Display_hz", std::nullopt},        // letter case
      {"DISPLAY_HZ", std::nullopt},
      {"display_hz ", std::nullopt},       // trailing space
      {" display_hz", std::nullopt},
      {"displayhz", std::nullopt},         // missing underscore
      {"display-hz", std::nullopt},
      {"display_hx", std::nullopt},        // the right length, one byte off
      {"client_infO", std::nullopt},
      {"open_externa", std::nullopt},
      {"toggle_fullscreen_", std::nullopt},
      {std::string("display_hz\0", 11), std::nullopt},  // a NUL at the end
      {"", std::nullopt},
      {"plugin:window|set_fullscreen", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zintu::find_host_command(c.name), c.command);
    const Outcome out = call(c.name);
    EXPECT_EQ(out.taken, c.command.has_value());
  }
}

TEST(HostCommands, ClientInfoIsCompactWithTheRuntimeFirst) {
  EXPECT_EQ(zintu::client_info_text(), R"({"runtime":"umbra","version":"2.0.0"})");
  // It needs no window and reads no arguments.
  EXPECT_EQ(reply_text(call("client_info", std::vector<std::uint8_t>{1, 2})),
            R"({"runtime":"umbra","version":"2.0.0"})");
}

TEST(HostCommands, OpenExternalOpensOnlyWebAddressesInTheirNormalisedForm) {
  struct Case {
    nlohmann::json url;
    const char* opened;  // nullptr: nothing
  };
  const std::vector<Case> cases = {
      {"https://other.test/page?q=1#top", "https://other.test/page?q=1#top"},
      {"HTTPS://OTHER.Test", "https://other.test/"},  // scheme and host lowered, "/" path
      {"http://other.test:80/a/../b", "http://other.test/b"},
      {"https://zintu.gg/", "https://zintu.gg/"},      // the game site opens outside too
      {"  https://other.test/x y  ", "https://other.test/x%20y"},
      {"mailto:player@zintu.gg", nullptr},
      {"tel:+15550100", nullptr},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"ftp://other.test/", nullptr},
      {"/landing", nullptr},  // relative: not an absolute address
      {"other.test", nullptr},
      {"", nullptr},
      {"https://", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.dump());
    const Outcome out = call("open_external", nlohmann::json{{"url", c.url}, {"extra", {1, 2}}});
    EXPECT_EQ(reply_text(out), "null");
    if (c.opened) {
      EXPECT_EQ(out.opened, std::vector<std::string>{c.opened});
    } else {
      EXPECT_TRUE(out.opened.empty());
    }
  }
}

TEST(HostCommands, OpenExternalRejectsAnUrlItCannotReadAsText) {
  const std::string prefix = "error: invalid args `url` for command `open_external`: ";
  struct Case {
    umbra::CallPayload args;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {nlohmann::json{{"url", 5}}, prefix + "type must be string, but is number"},
      {nlohmann::json{{"url", nullptr}}, prefix + "type must be string, but is null"},
      {nlohmann::json{{"url", {"https://other.test/"}}}, prefix + "type must be string, but is array"},
      {nlohmann::json::object(), prefix + "command open_external missing required key url"},
      {nlohmann::json{{"URL", "https://other.test/"}},
       prefix + "command open_external missing required key url"},
      {nlohmann::json("https://other.test/"), prefix + "command open_external missing required key url"},
      {std::vector<std::uint8_t>{'h', 't'},
       prefix + "command open_external expected a value for key url but the IPC call used a bytes payload"},
  };
  for (const Case& c : cases) {
    const Outcome out = call("open_external", c.args);
    EXPECT_TRUE(out.taken);
    EXPECT_EQ(reply_text(out), c.reply);
    EXPECT_TRUE(out.opened.empty());
  }
}

TEST(HostCommands, ToggleFullscreenFlipsTheCallingWindow) {
  StubWindow window;
  EXPECT_EQ(reply_text(call("toggle_fullscreen", nlohmann::json::object(), &window)), "null");
  EXPECT_EQ(reply_text(call("toggle_fullscreen", nlohmann::json::object(), &window)), "null");
  EXPECT_EQ(window.fullscreen_sets, (std::vector<bool>{true, false}));  // back as it was

  // A state that cannot be read counts as not fullscreen.
  StubWindow unreadable;
  unreadable.fullscreen_unreadable = true;
  unreadable.fullscreen = true;
  EXPECT_EQ(reply_text(call("toggle_fullscreen", nlohmann::json::object(), &unreadable)), "null");
  EXPECT_EQ(unreadable.fullscreen_sets, std::vector<bool>{true});
}

TEST(HostCommands, DisplayHzAnswersTheMonitorsRateOrZero) {
  struct Case {
    const char* why;
    umbra::Result<std::optional<umbra::Monitor>> monitor;
    const char* reply;
  };
  const auto at = [](std::uint32_t hz) {
    umbra::Monitor m;
    m.refresh_hz = hz;
    return umbra::Result<std::optional<umbra::Monitor>>{std::optional<umbra::Monitor>{m}};
  };
  const std::vector<Case> cases = {
      {"144 Hz", at(144), "144"},
      {"60 Hz", at(60), "60"},
      {"a rate of 1 as it is", at(1), "1"},
      {"the system cannot tell", at(0), "0"},
      {"no monitor", std::optional<umbra::Monitor>{}, "0"},
      {"an error", umbra::fail("gone"), "0"},
  };
  StubWindow window;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    window.monitor = c.monitor;
    EXPECT_EQ(reply_text(call("display_hz", nlohmann::json::object(), &window)), c.reply);
  }
}

TEST(HostCommands, WindowCommandsNeedTheCallingWindow) {
  for (const char* name : {"display_hz", "toggle_fullscreen"}) {
    const Outcome out = call(name);
    EXPECT_TRUE(out.taken);
    EXPECT_EQ(reply_text(out), "error: current webview is not a WebviewWindow");
  }
}

}  // namespace

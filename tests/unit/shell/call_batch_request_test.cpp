// Batches of calls at the call endpoint: the reader of the body, the answer records, the
// gate of the batch address, and a batch run through the access check and the owners,
// each call answered once and the batch finished once.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "../../../umbra/src/core/call_batch_request.hpp"
#include "../../../umbra/src/core/call_endpoint.hpp"
#include "fake_platform.hpp"
#include "fake_window.hpp"
#include "remote_grant.hpp"
#include "umbra/glob.hpp"

namespace {

using zintu_test::grant_of;

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One call as the reader should return it. kind is 'j' for JSON arguments or 'b' for bytes, and
// args holds the argument bytes.
struct Expected {
  std::string id;
  char kind;
  std::string command;
  Bytes args;
};

// "😀" (U+1F600): four bytes of UTF-8, two UTF-16 units.
#define GRIN "\xF0\x9F\x98\x80"

// A record is "<id>:<kind><length>:<name length>:<name><args>", with both lengths counted in
// UTF-16 units. Example: in "1:j16:11:client_info{}", the payload is "11:" (3) + "client_info"
// (11) + "{}" (2) = 16. Likewise "4:j9:2:ét{"ü"}" counts 2 + 2 + 5 = 9. The same id twice is still
// read as two calls.
TEST(CallBatchRequest, ReadsEveryCallOfAWellFormedBatch) {
  struct Case {
    const char* why;
    std::string body;
    std::vector<Expected> calls;
  };
  const std::vector<Case> cases = {
      {"one call", "1:j16:11:client_info{}", {{"1", 'j', "client_info", bytes_of("{}")}}},
      {"several calls of both kinds",
       "1:j16:11:client_info{}2:b5:1:x\x01\x02" "30:j34:24:plugin:window|inner_size{\"a\":1}",
       {{"1", 'j', "client_info", bytes_of("{}")},
        {"2", 'b', "x", {0x01, 0x02}},
        {"30", 'j', "plugin:window|inner_size", bytes_of("{\"a\":1}")}}},
      // "é" and "ü" are two bytes of UTF-8 and one unit each.
      {"non-ASCII name and arguments", "4:j9:2:\xC3\xA9t{\"\xC3\xBC\"}",
       {{"4", 'j', "\xC3\xA9t", bytes_of("{\"\xC3\xBC\"}")}}},
      {"characters outside the BMP count two units", "5:j8:2:" GRIN "\"" GRIN "\"",
       {{"5", 'j', GRIN, bytes_of("\"" GRIN "\"")}}},
      // Bytes 0x80-0xFF are the characters U+0080-U+00FF, sent as two bytes of UTF-8.
      {"byte arguments above 0x7F", std::string("6:b7:1:b\x00\x7F\xC2\x80\xC3\xBF", 14),
       {{"6", 'b', "b", {0x00, 0x7F, 0x80, 0xFF}}}},
      {"empty arguments of both kinds", "7:j3:1:a8:b3:1:b",
       {{"7", 'j', "a", {}}, {"8", 'b', "b", {}}}},
      {"an empty name", "9:j4:0:{}", {{"9", 'j', "", bytes_of("{}")}}},
      {"an empty name without arguments", "9:b2:0:", {{"9", 'b', "", {}}}},
      {"digits and colons in the arguments", "1:j10:1:a1:j2:0:", {{"1", 'j', "a", bytes_of("1:j2:0:")}}},
      {"a 15-digit id", "123456789012345:j3:1:a", {{"123456789012345", 'j', "a", {}}}},
      {"a NUL in the arguments", std::string("1:j5:1:a\0b", 10), {{"1", 'j', "a", Bytes{0, 'b'}}}},
      {"the same id twice", "1:j3:1:a1:j3:1:b", {{"1", 'j', "a", {}}, {"1", 'j', "b", {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto calls = umbra::read_call_batch(c.body);
    ASSERT_TRUE(calls.has_value()) << calls.error().message;
    ASSERT_EQ(calls->size(), c.calls.size());
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ((*calls)[i].id, c.calls[i].id);
      EXPECT_EQ((*calls)[i].kind, c.calls[i].kind);
      EXPECT_EQ((*calls)[i].command, c.calls[i].command);
      EXPECT_EQ((*calls)[i].args, c.calls[i].args);
    }
  }
}

// Any fault refuses the whole batch with one fixed message, including calls that were well formed
// before it. Faults include leading zeros (even "00"), 16-digit numbers, a kind other than
// lower-case 'j' or 'b', a length that splits a surrogate pair, invalid or overlong UTF-8, and a
// byte argument above U+00FF. Other faults are a payload without its name length, such as "1:j0:",
// and anything after the last record, even a line feed.
TEST(CallBatchRequest, RefusesAMalformedBatchWhole) {
  struct Case {
    const char* why;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"empty body", ""},
      {"no kind", "1:"},
      {"no length", "1:j"},
      {"no colon after the length", "1:j3"},
      {"no id", ":j3:1:a"},
      {"a signed id", "+1:j3:1:a"},
      {"an id with a leading zero", "01:j3:1:a"},
      {"a zero id with a leading zero", "00:j3:1:a"},
      {"a length with a leading zero", "1:j03:1:a"},
      {"a name length with a leading zero", "1:j4:01:a"},
      {"a 16-digit id", "1234567890123456:j3:1:a"},
      {"a 16-digit length", "1:j1000000000000003:1:a"},
      {"a 16-digit name length", "1:j18:1000000000000001:a"},
      {"an unknown kind", "1:x3:1:a"},
      {"an answer's flag", "1:13:1:a"},
      {"an upper-case kind", "1:J3:1:a"},
      {"a length past the end", "1:j4:1:a"},
      {"a 15-digit length past the end", "1:j999999999999999:1:a"},
      {"a length that splits a character outside the BMP", "1:j3:0:" GRIN},
      {"a name length that splits a character outside the BMP", "1:j4:1:" GRIN},
      {"invalid UTF-8 in the arguments", "1:j3:0:\xFF"},
      {"a truncated character at the end", "1:j3:0:\xC3"},
      {"an overlong encoding", "1:j3:0:\xC0\x80"},
      {"an encoded surrogate", "1:j3:0:\xED\xA0\x80"},
      {"invalid UTF-8 in the name", "1:j3:1:\x80"},
      {"a byte argument above U+00FF", "1:b4:1:a\xC4\x80"},
      {"a byte argument outside the BMP", "1:b5:1:a" GRIN},
      {"an empty payload", "1:j0:"},
      {"a payload without a name length", "1:j3:abc"},
      {"a name length past its payload", "1:j4:9:ab"},
      {"a name length past the record into the next", "1:j2:4:2:j4:0:{}"},
      {"trailing garbage", "1:j3:1:aX"},
      {"a line feed after the last call", "1:j3:1:a\n"},
      {"a truncated second call", "1:j3:1:a2:j"},
      {"a good call after a bad one", "1:x3:1:a2:j3:1:b"},
      {"a NUL in place of the kind", std::string("1:\0" "3:1:a", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto calls = umbra::read_call_batch(c.body);
    ASSERT_FALSE(calls.has_value()) << calls->size() << " calls";
    EXPECT_EQ(calls.error().message, "the calls are not well formed");
  }
}

// An answer record is "<id>:<flag><units>:<text>", with flag 1 for a reply and 0 for a rejection.
// Example: {"a":"x y","b":[1,2]} is 21 units, giving "7:121:". Keys come out sorted, and a
// rejection's text is kept as it stands. Invalid UTF-8 becomes U+FFFD, one unit each:
// "a\xFF\xC3b\xE9" gives 5 units, while the truncated "x\xF0\x9F\x98" becomes x plus a single
// U+FFFD, 2 units.
TEST(CallBatchRequest, AnswerRecordsCountTheirTextInUtf16Units) {
  struct Case {
    const char* why;
    umbra::CallReply reply;
    std::string record;
  };
  const std::vector<Case> cases = {
      {"a reply as compact JSON", nlohmann::json{{"b", {1, 2}}, {"a", "x y"}},
       "7:121:{\"a\":\"x y\",\"b\":[1,2]}"},
      {"null", nlohmann::json(nullptr), "7:14:null"},
      {"an empty text", nlohmann::json(""), "7:12:\"\""},
      {"a reply outside the BMP counts two units", nlohmann::json(GRIN), "7:14:\"" GRIN "\""},
      {"a reply with invalid UTF-8", nlohmann::json(std::string("a\xFF")),
       "7:14:\"a\xEF\xBF\xBD\""},
      {"a rejection as it stands", std::unexpected(std::string("Command x not allowed by ACL")),
       "7:028:Command x not allowed by ACL"},
      {"an empty rejection", std::unexpected(std::string()), "7:00:"},
      {"a rejection with invalid UTF-8", std::unexpected(std::string("a\xFF\xC3" "b\xE9")),
       "7:05:a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"a rejection with a truncated character", std::unexpected(std::string("x\xF0\x9F\x98")),
       "7:02:x\xEF\xBF\xBD"},
      {"a rejection outside the BMP", std::unexpected(std::string("\xC3\xA9" GRIN)), "7:03:\xC3\xA9" GRIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The prefix shows that the answer is appended to what is already in `out`.
    std::string out = "1:11:1";
    umbra::append_call_answer(out, "7", c.reply);
    EXPECT_EQ(out, "1:11:1" + c.record);
  }
}

// ---------------------------------------------------------------------------------------
// A batch through the access check and the owners.

// The answers of a batch by id, each "1:<reply>" or "0:<rejection>", read with the page's
// rules; a malformed text or an id answered twice fails the test.
std::map<std::string, std::string> answers_of(std::string_view text) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    const auto colon = text.find(':');
    // The search starts two characters past the id's colon, skipping the one-character flag.
    const auto length_end = text.find(':', colon + 2);
    if (colon == text.npos || length_end == text.npos) {
      ADD_FAILURE() << "malformed answers: " << text;
      return out;
    }
    const std::string id(text.substr(0, colon));
    const char flag = text[colon + 1];
    const std::size_t units = std::stoul(std::string(text.substr(colon + 2, length_end - colon - 2)));
    std::size_t at = length_end + 1;
    // Each byte that is not a UTF-8 continuation starts a character: 4-byte leads (>= 0xF0) count
    // 2 units, all others 1. text.at throws if the length runs past the end.
    for (std::size_t counted = 0; counted < units; ++at) {
      const auto byte = static_cast<unsigned char>(text.at(at));
      if ((byte & 0xC0) != 0x80) counted += byte >= 0xF0 ? 2 : 1;
    }
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    const std::string_view payload = text.substr(length_end + 1, at - length_end - 1);
    const bool fresh = out.emplace(id, std::string(1, flag) + ":" + std::string(payload)).second;
    EXPECT_TRUE(fresh) << "call " << id << " answered twice";
    text.remove_prefix(at);
  }
  return out;
}

// The program's side: "take…" is answered with its name and arguments, "bytes" with the
// number of bytes it got, "keep" is kept to be answered later, "silent" is taken without
// an answer, "throw" throws; anything else is declined.
struct Program {
  // Responders taken out of "keep" calls. Answering one, or clearing the list, is what settles
  // those calls.
  std::vector<umbra::CallResponder> kept;

  // Returning false declines the call, which the batch answers as "not found". Returning true
  // without answering leaves the responder to be dropped unanswered.
  bool operator()(umbra::CommandCall& call) {
    if (call.command.starts_with("take")) {
      const auto* json = std::get_if<nlohmann::json>(&call.payload);
      // Arguments that are not JSON appear as null.
      call.resolve(nlohmann::json{{"took", call.command}, {"args", json ? *json : nullptr}});
    } else if (call.command == "bytes") {
      const auto* bytes = std::get_if<Bytes>(&call.payload);
      if (bytes) call.resolve(bytes->size());
      else call.reject("not bytes");
    } else if (call.command == "keep") {
      kept.push_back(std::move(call.responder));
    } else if (call.command == "throw") {
      throw std::runtime_error("no luck");
    } else if (call.command != "silent") {
      return false;
    }
    return true;
  }
};

// Builds an app without plugins or setup hook, granting the listed commands. The handler forwards
// to the shared Program, so the fixture and the handler see the same kept list. The App object
// goes out of scope at the end of the constructor; only its shared state is kept. The main window
// is pushed straight into that state, without the platform creating one.
struct BatchFixture {
  std::shared_ptr<Program> program = std::make_shared<Program>();
  std::shared_ptr<umbra::AppState> state;
  umbra::Window* main = nullptr;
  std::vector<std::string> finished;

  BatchFixture() {
    umbra::AppContext context;
    context.product.name = "Zintu";
    context.config.identifier = "gg.zintu.client";
    context.grant = grant_of({"take_this", "take_that", "bytes", "keep", "silent", "throw",
                              "unknown", "plugin:app|name", "plugin:tray|set_icon"});
    auto app = umbra::build_app(
        {}, [program = program](umbra::CommandCall& call) { return (*program)(call); }, nullptr,
        std::move(context), std::make_unique<zintu_test::FakePlatform>());
    // This is an EXPECT rather than an ASSERT because a constructor cannot return early; app is
    // used on the next line either way.
    EXPECT_TRUE(app.has_value());
    state = umbra::state_of(app->handle());
    auto window = std::make_unique<zintu_test::FakeWindow>("main");
    main = window.get();
    state->windows.push_back(std::move(window));
  }
  // Calls still kept answer while `finished` is there to take them.
  ~BatchFixture() { program->kept.clear(); }

  // Reads `body` and runs it from `origin`; the finished answer texts land in `finished`.
  void run(std::string_view body, std::string origin = "https://zintu.gg") {
    // One responder is made per call, in call order. `finished` receives the batch's answer text
    // once every responder has answered or been dropped.
    auto calls = umbra::read_call_batch(body);
    ASSERT_TRUE(calls.has_value()) << calls.error().message;
    auto responders = umbra::call_batch_responders(
        *calls, [this](std::string answers) { finished.push_back(std::move(answers)); });
    ASSERT_EQ(responders.size(), calls->size());
    umbra::run_call_batch(state, main, origin, std::move(*calls), std::move(responders));
  }
};

// A call record of `name` and `args`, both ASCII.
std::string call(std::string_view id, char kind, std::string_view name, std::string_view args = "") {
  const std::string payload = std::to_string(name.size()) + ":" + std::string(name) + std::string(args);
  return std::string(id) + ":" + kind + std::to_string(payload.size()) + ":" + payload;
}

// This covers each way a call ends. A command outside the grant is refused before the program sees
// it. A declined call is "not found", an exception becomes "failed", and an unanswered taken call
// is "dropped". Bad JSON is reported only for a granted command that exists. "plugin:app|name" is
// answered by the shell with the product name. For "plugin:tray|set_icon" the missing plugin is
// reported rather than its bad arguments.
TEST(CallBatchRequest, EveryCallIsCheckedRunAndAnsweredOnceInOneFinish) {
  BatchFixture f;
  f.run(call("1", 'j', "take_this", R"({"n":1})") + call("2", 'j', "take_secret", "{}") +
        call("3", 'b', "bytes", "abc") + call("4", 'j', "", "{}") + call("5", 'j', "unknown") +
        call("6", 'j', "throw") + call("7", 'j', "take_that") + call("8", 'j', "silent") +
        call("9", 'j', "take_this", "{oops") + call("10", 'j', "plugin:app|name") +
        call("11", 'j', "plugin:tray|set_icon", "{oops") + call("12", 'j', "bytes", "{}"));
  ASSERT_EQ(f.finished.size(), 1u);
  const std::map<std::string, std::string> expected = {
      {"1", R"(1:{"args":{"n":1},"took":"take_this"})"},
      {"2", "0:Command take_secret not allowed by ACL"},
      {"3", "1:3"},
      {"4", "0:a call without a command name"},
      {"5", "0:Command unknown not found"},
      {"6", "0:command throw failed: no luck"},
      {"7", R"(1:{"args":{},"took":"take_that"})"},
      {"8", "0:command silent was dropped without an answer"},
      {"9", "0:invalid arguments for command take_this: the arguments are not JSON"},
      {"10", "1:\"Zintu\""},
      {"11", "0:plugin tray not found"},
      {"12", "0:not bytes"},
  };
  EXPECT_EQ(answers_of(f.finished[0]), expected);
}

// The default origin of run() is admitted by the fixture's grant. Another host, plain http and an
// opaque "null" origin get every call refused, and each batch still finishes once.
TEST(CallBatchRequest, ACallOfAPageWithoutTheGrantIsRefusedInEveryBatch) {
  BatchFixture f;
  for (const char* origin : {"https://other.test", "http://zintu.gg", "null"}) {
    SCOPED_TRACE(origin);
    f.finished.clear();
    f.run(call("1", 'j', "take_this") + call("2", 'b', "bytes", "x"), origin);
    ASSERT_EQ(f.finished.size(), 1u);
    EXPECT_EQ(answers_of(f.finished[0]),
              (std::map<std::string, std::string>{{"1", "0:Command take_this not allowed by ACL"},
                                                  {"2", "0:Command bytes not allowed by ACL"}}));
  }
}

// The batch waits for both kept calls, whichever answers first.
TEST(CallBatchRequest, ABatchWithAKeptCallFinishesWhenItsOwnerAnswers) {
  BatchFixture f;
  f.run(call("1", 'j', "take_this") + call("2", 'j', "keep") + call("3", 'j', "keep") +
        call("4", 'j', "take_that"));
  EXPECT_TRUE(f.finished.empty());
  ASSERT_EQ(f.program->kept.size(), 2u);
  f.program->kept[1].answer(nlohmann::json("later"));
  EXPECT_TRUE(f.finished.empty());
  f.program->kept[0].answer(std::unexpected(std::string("refused later")));
  ASSERT_EQ(f.finished.size(), 1u);
  const auto answers = answers_of(f.finished[0]);
  EXPECT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers.at("2"), "0:refused later");
  EXPECT_EQ(answers.at("3"), "1:\"later\"");
  // The first answer of each call counts; nothing finishes the batch again.
  f.program->kept[0].answer(nlohmann::json(1));
  f.program->kept.clear();
  EXPECT_EQ(f.finished.size(), 1u);
}

// Dropping a kept responder counts as its answer, so the batch is not left waiting.
TEST(CallBatchRequest, AKeptCallDroppedUnansweredStillFinishesTheBatch) {
  BatchFixture f;
  f.run(call("1", 'j', "keep") + call("2", 'j', "take_this"));
  EXPECT_TRUE(f.finished.empty());
  f.program->kept.clear();
  ASSERT_EQ(f.finished.size(), 1u);
  EXPECT_EQ(answers_of(f.finished[0]).at("1"), "0:command keep was dropped without an answer");
  EXPECT_EQ(answers_of(f.finished[0]).at("2"), R"(1:{"args":{},"took":"take_this"})");
}

// Records are appended in the order the answers arrive, and a dropped channel answers last. The
// result "3:11:3" + "1:02:no" + "2:039:…" shows order 3, 1, 2, with the 39-unit drop message last.
TEST(CallBatchRequest, ResponderChannelsAnswerInAnyOrderAndFinishOnce) {
  const auto calls = umbra::read_call_batch("1:j3:1:a2:j3:1:b3:j3:1:c");
  ASSERT_TRUE(calls);
  std::vector<std::string> finished;
  {
    auto responders = umbra::call_batch_responders(
        *calls, [&finished](std::string answers) { finished.push_back(std::move(answers)); });
    ASSERT_EQ(responders.size(), 3u);
    responders[2].answer(nlohmann::json(3));
    responders[0].answer(std::unexpected(std::string("no")));
    EXPECT_TRUE(finished.empty());
  }  // the second channel is dropped here
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0], "3:11:31:02:no2:039:command b was dropped without an answer");
}

// Channels for no calls are all answered already: the batch is finished at once rather
// than never.
TEST(CallBatchRequest, ABatchWithoutCallsIsFinishedAtOnce) {
  // With no channels to wait for, the finish runs once with empty text.
  std::vector<std::string> finished;
  const auto responders = umbra::call_batch_responders(
      {}, [&finished](std::string answers) { finished.push_back(std::move(answers)); });
  EXPECT_TRUE(responders.empty());
  EXPECT_EQ(finished, std::vector<std::string>{""});
}

// ---------------------------------------------------------------------------------------
// The gate of the batch address: the same sender checks as a single call.

TEST(CallGate, ABatchPassesTheSenderChecksOfASingleCall) {
  // The sender check wants exactly "POST" (case matters), an origin that is present, non-empty and
  // not "null", and a key header equal to the expected key, with no extra characters.
  constexpr std::string_view kKey = "0123456789abcdefghij";
  const std::string_view batch = umbra::kCallBatchEndpoint;
  struct Case {
    const char* why;
    std::string_view method;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> key;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"admitted", "POST", "https://zintu.gg", kKey, true},
      {"local page", "POST", "umbra://localhost", kKey, true},
      {"no Origin", "POST", std::nullopt, kKey, false},
      {"empty Origin", "POST", "", kKey, false},
      {"opaque origin", "POST", "null", kKey, false},
      {"no key header", "POST", "https://zintu.gg", std::nullopt, false},
      {"empty key", "POST", "https://zintu.gg", "", false},
      {"wrong key", "POST", "https://zintu.gg", "0123456789abcdefghiJ", false},
      {"key too long", "POST", "https://zintu.gg", "0123456789abcdefghijk", false},
      {"GET", "GET", "https://zintu.gg", kKey, false},
      {"lower-case method", "post", "https://zintu.gg", kKey, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const umbra::CallRequestFacts facts{c.method, batch, c.origin, c.key};
    EXPECT_EQ(umbra::admit_call_sender(facts, kKey).has_value(), c.admitted);
    // The batch address is no single call, whoever sends it.
    EXPECT_FALSE(umbra::admit_call_request(facts, kKey).has_value());
  }
  // An empty expected key admits no one, even a sender whose key header is also empty.
  EXPECT_FALSE(umbra::admit_call_sender({"POST", batch, "https://zintu.gg", ""}, ""));
  // These addresses are near the batch address: a trailing slash, a query or a shorter path. None
  // of them is admitted as a single call.
  for (const std::string_view near : {"umbra-ipc://localhost/__calls/", "umbra-ipc://localhost/__calls?x",
                                      "umbra-ipc://localhost/__call"}) {
    SCOPED_TRACE(near);
    EXPECT_FALSE(umbra::admit_call_request({"POST", near, "https://zintu.gg", kKey}, kKey));
  }
}

}  // namespace

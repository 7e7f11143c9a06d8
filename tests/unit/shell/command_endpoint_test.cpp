// The call endpoint's platform-free parts: the gate every request passes first, the call
// key, reading the arguments, the answers, and the reply channel.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "../../../umbra/src/core/call_endpoint.hpp"
#include "../../../umbra/src/core/call_key.hpp"
#include "../../../umbra/src/core/call_message.hpp"
#include "../../../umbra/src/core/page_internals.hpp"
#include "umbra/command.hpp"

namespace {

// The shell's expected 20-character key; the gate cases vary only the presented key against it:
// last character in another case, one character short, one too long.
constexpr std::string_view kKey = "0123456789abcdefghij";
// A well-formed call address: scheme umbra-ipc, host localhost, the /__call/ prefix, then the
// command name.
constexpr std::string_view kUri = "umbra-ipc://localhost/__call/client_info";

// One request to the gate, with the command it should yield after decoding.
struct GateCase {
  const char* why;
  std::string_view method;
  std::string_view uri;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> key;
  const char* command;  // nullptr: refused
};

TEST(CallGate, RefusesEveryRequestThatDidNotComeThroughThePageSideCall) {
  // Admission needs method exactly "POST"; an Origin that is present, non-empty and not "null"; a
  // key equal to kKey in full; scheme umbra-ipc in any case; host exactly "localhost"; and
  // /__call/ followed by a non-empty, well-escaped name that is not "." or "..", escaped or not.
  // Query and fragment are dropped before the name is decoded.
  const std::vector<GateCase> cases = {
      {"admitted", "POST", kUri, "https://zintu.gg", kKey, "client_info"},
      {"local page", "POST", kUri, "umbra://localhost", kKey, "client_info"},
      {"no Origin (form, image, frame, no-cors fetch)", "POST", kUri, std::nullopt, kKey, nullptr},
      {"empty Origin", "POST", kUri, "", kKey, nullptr},
      {"opaque origin", "POST", kUri, "null", kKey, nullptr},
      {"no key header", "POST", kUri, "https://zintu.gg", std::nullopt, nullptr},
      {"empty key", "POST", kUri, "https://zintu.gg", "", nullptr},
      {"wrong key", "POST", kUri, "https://zintu.gg", "0123456789abcdefghiJ", nullptr},
      {"key too short", "POST", kUri, "https://zintu.gg", "0123456789abcdefghi", nullptr},
      {"key too long", "POST", kUri, "https://zintu.gg", "0123456789abcdefghijk", nullptr},
      {"GET", "GET", kUri, "https://zintu.gg", kKey, nullptr},
      {"lower-case method", "post", kUri, "https://zintu.gg", kKey, nullptr},
      {"page scheme", "POST", "umbra://localhost/__call/client_info", "https://zintu.gg", kKey,
       nullptr},
      {"other host", "POST", "umbra-ipc://elsewhere/__call/client_info", "https://zintu.gg", kKey,
       nullptr},
      {"not the call path", "POST", "umbra-ipc://localhost/client_info", "https://zintu.gg", kKey,
       nullptr},
      {"no command", "POST", "umbra-ipc://localhost/__call/", "https://zintu.gg", kKey, nullptr},
      {"broken escape", "POST", "umbra-ipc://localhost/__call/a%2", "https://zintu.gg", kKey,
       nullptr},
      {"escape without hex", "POST", "umbra-ipc://localhost/__call/a%zz", "https://zintu.gg", kKey,
       nullptr},
      {"not an address", "POST", "::", "https://zintu.gg", kKey, nullptr},
      {"owner command decoded", "POST", "umbra-ipc://localhost/__call/plugin%3Awindow%7Cinner_size",
       "https://zintu.gg", kKey, "plugin:window|inner_size"},
      {"slash and space decoded", "POST", "umbra-ipc://localhost/__call/a%2Fb%20c",
       "https://zintu.gg", kKey, "a/b c"},
      {"query ignored", "POST", "umbra-ipc://localhost/__call/display_hz?x=1", "https://zintu.gg",
       kKey, "display_hz"},
      // Addresses that are taken as they stand and ones that only look plain.
      {"plain owner command", "POST", "umbra-ipc://localhost/__call/plugin:window|inner_size",
       "https://zintu.gg", kKey, "plugin:window|inner_size"},
      {"dots in a name", "POST", "umbra-ipc://localhost/__call/a.b", "https://zintu.gg", kKey,
       "a.b"},
      {"dot segment", "POST", "umbra-ipc://localhost/__call/.", "https://zintu.gg", kKey, nullptr},
      {"parent segment", "POST", "umbra-ipc://localhost/__call/..", "https://zintu.gg", kKey,
       nullptr},
      {"escaped parent segment", "POST", "umbra-ipc://localhost/__call/%2e%2E", "https://zintu.gg",
       kKey, nullptr},
      {"upper-case scheme", "POST", "UMBRA-IPC://localhost/__call/display_hz", "https://zintu.gg",
       kKey, "display_hz"},
      {"upper-case host", "POST", "umbra-ipc://LocalHost/__call/display_hz", "https://zintu.gg",
       kKey, nullptr},
      {"fragment ignored", "POST", "umbra-ipc://localhost/__call/display_hz#x", "https://zintu.gg",
       kKey, "display_hz"},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.why);
    // The key the shell expects is passed apart from the request, so the same request shape can be
    // checked against an empty expected key below.
    const auto command =
        umbra::admit_call_request({c.method, c.uri, c.origin, c.key}, kKey);
    if (c.command) {
      ASSERT_TRUE(command.has_value()) << command.error().message;
      EXPECT_EQ(*command, c.command);
    } else {
      EXPECT_FALSE(command.has_value()) << *command;
    }
  }
}

TEST(CallGate, WithoutAKeyOfItsOwnTheShellAdmitsNothing) {
  // An empty expected key refuses even a request presenting an empty key, and call_key_matches
  // never matches two empty keys, while two equal 20-character keys match.
  EXPECT_FALSE(umbra::admit_call_request({"POST", kUri, "https://zintu.gg", ""}, ""));
  EXPECT_FALSE(umbra::call_key_matches("", ""));
  EXPECT_TRUE(umbra::call_key_matches(kKey, kKey));
}

// Each 4 bytes become 5 characters: 16 bytes give 20, the 8-byte pair gives the 10-character
// reference text, and sixteen 0xFF bytes repeat one 5-character group four times.
TEST(CallKey, SixteenBytesBecomeTwentyPrintableCharacters) {
  // The alphabet's own reference pair: 86 4F D2 6F B5 59 F7 5B is "HelloWorld".
  const std::array<std::uint8_t, 16> hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B,
                                              0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(umbra::encode_call_key(hello), "HelloWorldHelloWorld");
  std::array<std::uint8_t, 16> zeros{};
  EXPECT_EQ(umbra::encode_call_key(zeros), std::string(20, '0'));
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  EXPECT_EQ(umbra::encode_call_key(ones), "%nSc0%nSc0%nSc0%nSc0");
  // Every byte value lands on a character that a header and a script string carry as it is.
  for (int value = 0; value < 256; ++value) {
    std::array<std::uint8_t, 16> bytes;
    bytes.fill(static_cast<std::uint8_t>(value));
    for (char c : umbra::encode_call_key(bytes)) {
      // The allowed range is printable ASCII without space, minus the four characters that end or
      // escape a JavaScript string literal.
      EXPECT_TRUE(c > ' ' && c < 0x7F && c != '"' && c != '\'' && c != '\\' && c != '`') << c;
    }
  }
}

TEST(CallPayload, BytesStayBytesAndTextMustBeJson) {
  const auto bytes = [](std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  // An octet-stream body comes back byte for byte even when it happens to be valid JSON.
  auto raw = umbra::read_call_payload("application/octet-stream", bytes("{\"a\":1}"));
  ASSERT_TRUE(raw);
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(*raw), bytes("{\"a\":1}"));

  auto json = umbra::read_call_payload("application/json", bytes("{\"url\":\"x\",\"n\":[1]}"));
  ASSERT_TRUE(json);
  EXPECT_EQ(std::get<nlohmann::json>(*json), (nlohmann::json{{"url", "x"}, {"n", {1}}}));

  // No content type and no bytes give an empty JSON object, not an error.
  auto empty = umbra::read_call_payload("", {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::get<nlohmann::json>(*empty), nlohmann::json::object());

  // The type is matched whole and without regard to case; anything else is read as JSON.
  EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(
      *umbra::read_call_payload("Application/Octet-Stream; x=1", bytes("zz"))));
  // "octet-streamy" is not a whole match, so it is read as JSON and "zz" fails to parse;
  // text/plain below is read as JSON the same way, and a lone 0xFF byte is not JSON text.
  EXPECT_FALSE(umbra::read_call_payload("application/octet-streamy", bytes("zz")));
  EXPECT_FALSE(umbra::read_call_payload("application/json", bytes("{\"a\":")));
  EXPECT_FALSE(umbra::read_call_payload("text/plain", bytes("\xFF")));
}

// Arguments nested deeper than any call needs are refused before they become a value:
// a copy of a value 70,000 levels deep would overflow the stack.
TEST(CallPayload, NestingBeyondTheLimitIsRefusedAndNeverParsed) {
  // nested wraps "0" in `depth` copies of open and close. Arrays alone pass at 128 and fail at
  // 129; the objects sit inside {"url": …}, which adds one level, so nested(127) is 128 deep and
  // accepted and nested(128) is 129 and refused.
  const auto nested = [](std::size_t depth, std::string_view open, std::string_view close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "0";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  // Each pair adds an array and an object, so 35,000 pairs reach 70,000 levels inside the url
  // object.
  const auto mixed = [](std::size_t pairs) {
    std::string text;
    for (std::size_t i = 0; i < pairs; ++i) text += "[{\"a\":";
    text += "0";
    for (std::size_t i = 0; i < pairs; ++i) text += "}]";
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // The unclosed case shows depth is counted while scanning, before the text is known to be
  // complete. The string case hides 2,000 brackets and an escaped quote in one string, so the scan
  // must track strings and escapes. The NUL case is 19 bytes: the 11-byte object, a NUL, then 7
  // more bytes.
  const std::vector<Case> cases = {
      {"arrays at the limit", nested(128, "[", "]"), true},
      {"arrays one over", nested(129, "[", "]"), false},
      {"objects at the limit", nested(127, "{\"a\":", "}").insert(0, "{\"url\":") + "}", true},
      {"objects one over", nested(128, "{\"a\":", "}").insert(0, "{\"url\":") + "}", false},
      {"arrays 70,000 deep", nested(70'000, "[", "]"), false},
      {"objects 70,000 deep", "{\"url\":" + nested(70'000, "{\"a\":", "}") + "}", false},
      {"arrays and objects 70,000 deep", "{\"url\":" + mixed(35'000) + "}", false},
      {"unclosed, 70,000 deep", std::string(70'000, '['), false},
      {"brackets inside strings do not count",
       "{\"url\":\"" + std::string(1'000, '[') + "\\\"" + std::string(1'000, '{') + "\"}", true},
      {"a NUL after the object", std::string("{\"url\":\"x\"}\0{\"more\"", 19), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto payload = umbra::read_call_payload("application/json",
                                            std::vector<std::uint8_t>(c.text.begin(), c.text.end()));
    EXPECT_EQ(payload.has_value(), c.accepted);
    if (payload) {
      // What is accepted can be copied and written out.
      const nlohmann::json copy = std::get<nlohmann::json>(*payload);
      // For these inputs a compact dump is never longer than the text it came from, and making it
      // walks the whole accepted value.
      EXPECT_EQ(copy.dump().size() <= c.text.size(), true);
    } else if (c.text.find('\0') == std::string::npos) {
      EXPECT_EQ(payload.error().message, "the arguments are nested more than 128 deep");
    }
  }
}

TEST(CallAnswer, RepliesAreCompactJsonAndRejectionsPlainText) {
  // nlohmann::json keeps object keys sorted, so "runtime" comes out before "version" whatever
  // order they were given in.
  const auto ok = umbra::call_answer(nlohmann::json{{"version", "2.0.0"}, {"runtime", "umbra"}});
  EXPECT_EQ(ok.status, 200u);
  EXPECT_EQ(ok.content_type, "application/json");
  EXPECT_EQ(ok.body, R"({"runtime":"umbra","version":"2.0.0"})");
  EXPECT_EQ(umbra::call_answer(nlohmann::json(nullptr)).body, "null");
  // Text that is not UTF-8 still goes out, with replacement characters.
  EXPECT_EQ(umbra::call_answer(nlohmann::json(std::string("a\xFF"))).body, "\"a\xEF\xBF\xBD\"");

  // A rejection goes out as status 400 with its text as plain UTF-8, not wrapped in JSON.
  const auto refused = umbra::call_answer(std::unexpected(std::string("Command x not allowed by ACL")));
  EXPECT_EQ(refused.status, 400u);
  EXPECT_EQ(refused.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(refused.body, "Command x not allowed by ACL");
}

TEST(CallResponder, AnswersExactlyOnceAndNeverLeavesAPageWaiting) {
  std::vector<umbra::CallReply> sent;
  const auto send = [&sent](umbra::CallReply reply) { sent.push_back(std::move(reply)); };
  {
    umbra::CallResponder responder(send, "client_info");
    EXPECT_FALSE(responder.answered());
    // The first answer is sent and returns true; any later answer, value or rejection, returns
    // false and sends nothing.
    EXPECT_TRUE(responder.answer(nlohmann::json(1)));
    EXPECT_TRUE(responder.answered());
    EXPECT_FALSE(responder.answer(nlohmann::json(2)));
    EXPECT_FALSE(responder.answer(std::unexpected(std::string("late"))));
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(*sent[0], nlohmann::json(1));

  // Dropped, moved from, or replaced unanswered: the page still hears once.
  sent.clear();
  {
    umbra::CallResponder first(send, "a");
    // Moving hands over the duty to answer, so `first` no longer stands for a page's call.
    umbra::CallResponder second(std::move(first));
    EXPECT_FALSE(first.answer(nlohmann::json(0)));  // a moved-from channel answers nowhere
    umbra::CallResponder third(send, "b");
    // Move assignment first drops third's own unanswered "b", sending its dropped answer, then
    // takes over "a"; "a" is dropped when third is destroyed at the end of the block, so "b" is
    // reported before "a".
    third = std::move(second);  // "b" is dropped here
  }  // "a" is dropped here
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].error(), "command b was dropped without an answer");
  EXPECT_EQ(sent[1].error(), "command a was dropped without an answer");

  // An answer sent from inside the sending cannot go out a second time.
  sent.clear();
  // `self` is set only after construction because the send callback needs the responder that holds
  // it.
  umbra::CallResponder* self = nullptr;
  umbra::CallResponder reentrant(
      [&](umbra::CallReply reply) {
        sent.push_back(std::move(reply));
        // The responder counts itself answered before calling send, so this nested answer is
        // refused and only "once" goes out.
        EXPECT_FALSE(self->answer(nlohmann::json("again")));
      },
      "c");
  self = &reentrant;
  reentrant.answer(nlohmann::json("once"));
  EXPECT_EQ(sent.size(), 1u);
}

// One bridge message and what the gate should extract from it; origin, arguments and bytes are
// checked only for admitted cases.
struct MessageCase {
  const char* why;
  std::string message;
  const char* command;  // nullptr: refused
  std::string_view origin = {};
  std::string_view arguments = {};
  bool bytes = false;
};

TEST(CallMessageGate, RefusesEveryMessageThatTheBridgeDidNotWrite) {
  const std::string key(kKey);
  // A message is the key, the origin, the command, then a kind letter and the arguments, separated
  // by line breaks; only the first three breaks split, so arguments may hold more. Kind "j" gives
  // JSON arguments and "b" bytes. Unlike the request gate, an opaque origin passes here, but an
  // empty one does not.
  const std::vector<MessageCase> cases = {
      {"admitted", key + "\nhttps://zintu.gg\nclient_info\nj{}", "client_info",
       "https://zintu.gg", "{}"},
      // An opaque origin passes the gate: the access check refuses it with the ACL text.
      {"opaque origin", key + "\nnull\ndisplay_hz\nj{}", "display_hz", "null", "{}"},
      {"arguments with line breaks", key + "\numbra://localhost\nopen_external\nj{\"url\":\n1}",
       "open_external", "umbra://localhost", "{\"url\":\n1}"},
      {"owner command decoded", key + "\nhttps://zintu.gg\nplugin%3Awindow%7Cinner_size\nj",
       "plugin:window|inner_size", "https://zintu.gg", ""},
      {"bytes", key + "\nhttps://zintu.gg\nx\nb\x01\xc3\xbf", "x", "https://zintu.gg",
       "\x01\xc3\xbf", true},
      {"no key", "\nhttps://zintu.gg\nclient_info\nj{}", nullptr},
      {"wrong key", "0123456789abcdefghiJ\nhttps://zintu.gg\nclient_info\nj{}", nullptr},
      {"key with more after it", key + "x\nhttps://zintu.gg\nclient_info\nj{}", nullptr},
      {"only a key", key, nullptr},
      {"empty origin", key + "\n\nclient_info\nj{}", nullptr},
      {"no command line", key + "\nhttps://zintu.gg", nullptr},
      {"empty command", key + "\nhttps://zintu.gg\n\nj{}", nullptr},
      {"broken escape", key + "\nhttps://zintu.gg\na%2\nj{}", nullptr},
      {"no kind", key + "\nhttps://zintu.gg\nclient_info\n", nullptr},
      {"unknown kind", key + "\nhttps://zintu.gg\nclient_info\nx{}", nullptr},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.why);
    const auto message = umbra::admit_call_message(c.message, kKey);
    if (!c.command) {
      EXPECT_FALSE(message.has_value()) << message->command;
      continue;
    }
    ASSERT_TRUE(message.has_value()) << message.error().message;
    EXPECT_EQ(message->command, c.command);
    EXPECT_EQ(message->origin, c.origin);
    EXPECT_EQ(message->arguments, c.arguments);
    EXPECT_EQ(message->bytes, c.bytes);
    // The content type follows the kind letter, matching what a POST body of the same kind would
    // declare.
    EXPECT_EQ(message->content_type, c.bytes ? "application/octet-stream" : "application/json");
  }
  // An empty expected key refuses even a message whose key part is empty.
  EXPECT_FALSE(umbra::admit_call_message("\nhttps://zintu.gg\nclient_info\nj{}", ""));
}

TEST(CallMessageGate, ArgumentsBecomeTheBodyThePostRoadWouldCarry) {
  using Bytes = std::vector<std::uint8_t>;
  // JSON arguments pass through as their UTF-8 bytes unchanged.
  EXPECT_EQ(*umbra::call_message_body("{\"a\":\"\xc3\xa9\"}", false),
            Bytes({'{', '"', 'a', '"', ':', '"', 0xc3, 0xa9, '"', '}'}));
  // One character per byte: U+0000..U+00FF.
  EXPECT_EQ(*umbra::call_message_body(std::string_view("\0\x7f\xc2\x80\xc3\xbf", 6), true),
            Bytes({0x00, 0x7f, 0x80, 0xff}));
  // Each of these fails in the byte form: a character above U+00FF, a sequence cut short, a lead
  // byte followed by a plain letter, and a lone continuation byte.
  for (const std::string_view bad : {"\xc4\x80", "\xe2\x82\xac", "\xc3", "\xc3" "A", "\x80"}) {
    EXPECT_FALSE(umbra::call_message_body(bad, true)) << bad;
  }
}

}  // namespace

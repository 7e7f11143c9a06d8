// The single-instance hand-over: object names, the message in both forms, the stream
// framing, a later copy's search for the first one and the plugin's two roles.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../../../umbra/src/core/app_names.hpp"
#include "../../../umbra/src/core/app_state.hpp"
#include "../../../umbra/src/plugins/single_instance.hpp"
#include "umbra/app.hpp"

namespace si = umbra::single_instance;
using namespace std::string_literals;

namespace {

TEST(SingleInstanceNames, AreTheIdentifierWithAFixedSuffix) {
  // Each object name is the identifier plus a fixed suffix; private_folder joins the identifier
  // and its argument with a hyphen.
  const auto names = si::names_for("gg.zintu.client");
  ASSERT_TRUE(names);
  EXPECT_EQ(names->lock, "gg.zintu.client-sim");
  EXPECT_EQ(names->window_class, "gg.zintu.client-sic");
  EXPECT_EQ(names->window, "gg.zintu.client-siw");
  EXPECT_EQ(names->private_folder("1000"), "gg.zintu.client-1000");
  // An identifier that the shell refuses names nothing.
  EXPECT_FALSE(si::names_for("gg.zintu/client"));
}

// One encoding case: a description for the failure message, the directory and arguments given, and
// the exact bytes expected.
struct EncodeCase {
  const char* what;
  std::string cwd;
  std::vector<std::string> args;
  std::string payload;
};

// The directory comes first and each argument is preceded by one NUL, so an empty argument shows
// as two adjacent NULs and no arguments leave the directory alone; invalid UTF-8 is replaced by
// the three bytes of U+FFFD.
TEST(SingleInstancePayload, CurrentFormIsDirectoryThenNulAndEachArgument) {
  const std::vector<EncodeCase> cases = {
      {"program path only", "/home/p", {"/usr/bin/zintu"}, "/home/p\0/usr/bin/zintu"s},
      {"several arguments", "/d", {"/bin/z", "a", "b c"}, "/d\0/bin/z\0a\0b c"s},
      {"an empty argument gives two adjacent NULs", "/d", {"/bin/z", "", "x"}, "/d\0/bin/z\0\0x"s},
      {"an empty last argument ends in a NUL", "/d", {"/bin/z", ""}, "/d\0/bin/z\0"s},
      {"unreadable directory", "", {"/bin/z"}, "\0/bin/z"s},
      {"no arguments at all", "/d", {}, "/d"},
      {"invalid UTF-8 becomes U+FFFD", "/d\xff", {"a\xc3", "\xe2\x82\xac"}, "/d\xEF\xBF\xBD\0a\xEF\xBF\xBD\0\xe2\x82\xac"s},
  };
  // The `s` literals keep their embedded NULs; a plain literal would end at the first one.
  for (const auto& c : cases) EXPECT_EQ(si::encode_payload(c.cwd, c.args), c.payload) << c.what;
}

// One decoding case: `kind` picks the form, and std::nullopt means the message is ignored.
struct DecodeCase {
  const char* what;
  std::uint32_t kind;
  std::string bytes;
  std::optional<si::HandOver> expected;
};

// In the current form the first NUL-separated piece is the directory; in the older form only the
// bytes before the first NUL count, split on '|' with the first piece as the directory.
TEST(SingleInstancePayload, BothFormsDecodeAndOtherKindsAreIgnored) {
  const std::vector<DecodeCase> cases = {
      {"current form", si::kCurrentForm, "/d\0/bin/z\0a"s, si::HandOver{{"/bin/z", "a"}, "/d"}},
      {"adjacent NULs give an empty argument", si::kCurrentForm, "/d\0/bin/z\0\0b"s,
       si::HandOver{{"/bin/z", "", "b"}, "/d"}},
      {"a trailing NUL gives an empty last argument", si::kCurrentForm, "/d\0z\0"s, si::HandOver{{"z", ""}, "/d"}},
      {"no separator: directory only", si::kCurrentForm, "/d", si::HandOver{{}, "/d"}},
      {"no bytes: empty directory, no arguments", si::kCurrentForm, "", si::HandOver{{}, ""}},
      {"'|' is text in the current form", si::kCurrentForm, "/a|b\0c|d"s, si::HandOver{{"c|d"}, "/a|b"}},
      {"invalid UTF-8 becomes U+FFFD", si::kCurrentForm, "/\xff\0\xc3("s, si::HandOver{{"\xEF\xBF\xBD("}, "/\xEF\xBF\xBD"}},
      {"older form: bytes after the NUL are ignored", si::kOlderForm, "D|a|b\0junk|x\0"s, si::HandOver{{"a", "b"}, "D"}},
      {"older form without a NUL: every byte counts", si::kOlderForm, "D|a", si::HandOver{{"a"}, "D"}},
      {"older form: empty pieces count", si::kOlderForm, "D||\0"s, si::HandOver{{"", ""}, "D"}},
      {"older form: NUL first leaves nothing", si::kOlderForm, "\0D|a"s, si::HandOver{{}, ""}},
      {"older form: no bytes", si::kOlderForm, "", si::HandOver{{}, ""}},
      {"another kind", 1544, "/d\0a"s, std::nullopt},
      {"kind zero", 0, "", std::nullopt},
  };
  // decode_message returns an optional HandOver, compared whole, arguments and directory.
  for (const auto& c : cases) EXPECT_EQ(si::decode_message(c.kind, c.bytes), c.expected) << c.what;
}

// Empty arguments, including a trailing one, and non-ASCII text survive encoding and decoding
// unchanged.
TEST(SingleInstancePayload, WhatIsSentDecodesToWhatWasGiven) {
  const std::vector<std::string> args = {"/bin/z", "", "--x=é", ""};
  const auto decoded = si::decode_message(si::kCurrentForm, si::encode_payload("/home/ü", args));
  EXPECT_EQ(decoded, (si::HandOver{args, "/home/ü"}));
}

// The header is eight bytes, a four-byte kind then a four-byte length, both least significant byte
// first; `\x02\0\0\0` is the length 2 of "ab".
TEST(SingleInstanceFrame, HeaderIsKindAndLengthLittleEndian) {
  EXPECT_EQ(si::encode_frame(si::kCurrentForm, "ab"), "\x07\x06\0\0\x02\0\0\0ab"s);
  EXPECT_EQ(si::encode_frame(si::kOlderForm, ""), "\x06\x06\0\0\0\0\0\0"s);
}

// The frame is 8 header bytes plus a 4-byte payload, 12 in all; chunks of 1 and 3 split the header
// across feeds, 8 delivers it whole, and the last size feeds everything at once.
TEST(SingleInstanceFrame, ReaderCollectsAFrameInAnyChunksAndStopsAtItsEnd) {
  const std::string frame = si::encode_frame(si::kCurrentForm, "/d\0a"s);
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{8}, frame.size()}) {
    si::FrameReader reader(100);
    auto status = si::FrameReader::Status::NeedMore;
    for (std::size_t at = 0; at < frame.size(); at += chunk) {
      // Every feed before the last must report NeedMore, so the reader never completes early.
      ASSERT_EQ(status, si::FrameReader::Status::NeedMore) << "chunk " << chunk;
      status = reader.feed(std::string_view(frame).substr(at, chunk));
    }
    EXPECT_EQ(status, si::FrameReader::Status::Complete) << "chunk " << chunk;
    EXPECT_EQ(reader.kind(), si::kCurrentForm);
    EXPECT_EQ(reader.payload(), "/d\0a"s);
    // Bytes after the frame change nothing.
    EXPECT_EQ(reader.feed("more"), si::FrameReader::Status::Complete);
    EXPECT_EQ(reader.payload(), "/d\0a"s);
  }
  // A zero length completes from the header alone.
  si::FrameReader empty(100);
  EXPECT_EQ(empty.feed(si::encode_frame(si::kCurrentForm, "")), si::FrameReader::Status::Complete);
  EXPECT_EQ(empty.payload(), "");
}

// The limit is inclusive: a 4-byte payload under limit 4 completes, whatever the kind.
TEST(SingleInstanceFrame, ReaderRefusesAPayloadAboveItsLimitFromTheHeaderAlone) {
  si::FrameReader at_limit(4);
  EXPECT_EQ(at_limit.feed(si::encode_frame(1543, "abcd")), si::FrameReader::Status::Complete);
  si::FrameReader over(4);
  // Only the header arrives: a huge announced length is refused before any payload.
  EXPECT_EQ(over.feed("\x07\x06\0\0\xff\xff\xff\xff"s), si::FrameReader::Status::TooLarge);
  EXPECT_EQ(over.feed("abcd"), si::FrameReader::Status::TooLarge);
}

// An idle connection holds no more than the bytes that came, whatever length its header
// announced; the largest message taken, all separators, decodes to its million pieces.
TEST(SingleInstanceFrame, ReaderHoldsOnlyWhatArrivedAndTheLargestMessageDecodes) {
  // Only the header and four payload bytes arrive; a capacity under 64 KiB shows the reader does
  // not reserve the announced length up front.
  si::FrameReader reader(si::kMaxPayload);
  EXPECT_EQ(reader.feed(si::encode_frame(si::kCurrentForm, std::string(si::kMaxPayload, '\0')).substr(0, 12)),
            si::FrameReader::Status::NeedMore);
  EXPECT_LT(reader.payload().capacity(), 64u * 1024);

  // A payload of only NULs has an empty directory, and each NUL starts a new empty argument, so
  // kMaxPayload NULs give kMaxPayload arguments.
  const auto message = si::decode_message(si::kCurrentForm, std::string(si::kMaxPayload, '\0'));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->cwd, "");
  EXPECT_EQ(message->args.size(), si::kMaxPayload);
  EXPECT_EQ(message->args.capacity(), si::kMaxPayload);  // made once, at its length
  EXPECT_EQ(message->args.back(), "");
}

// A platform that records what the plugin asks of it. Its clock moves only with the
// pauses and with the sends, each of which takes `send_takes` of the time it is given.
struct FakePlatform final : si::Platform {
  // One recorded send: its kind, payload and the timeout it was given.
  struct Sent {
    std::uint32_t kind;
    std::string payload;
    std::chrono::milliseconds timeout;
  };
  struct Peer final : si::Peer {
    explicit Peer(FakePlatform& p) : platform(p) {}
    // Records the send, advances the clock by send_takes or the timeout if shorter, and reports
    // Taken once the send count reaches taken_on_send.
    Outcome send(std::uint32_t kind, std::string_view payload, std::chrono::milliseconds timeout) override {
      platform.sent.push_back({kind, std::string(payload), timeout});
      platform.clock += std::min(timeout, platform.send_takes);
      return platform.sent.size() >= platform.taken_on_send ? Outcome::Taken : Outcome::NotTaken;
    }
    FakePlatform& platform;
  };

  // Returning false means another copy already holds the lock.
  bool take_lock(const si::Names& names) override {
    lock_name = names.lock;
    return lock_free;
  }
  // Keeps the handler so tests can deliver messages by calling it directly.
  umbra::Result<void> listen(const si::Names& names, si::MessageHandler h) override {
    listened = names.window;
    handler = std::move(h);
    return {};
  }
  // Returns a peer from the found_on_try-th call onward and nullptr before it.
  std::unique_ptr<si::Peer> find(const si::Names&) override {
    ++finds;
    return finds >= found_on_try ? std::make_unique<Peer>(*this) : nullptr;
  }
  // Pauses take no real time; they only advance the fake clock and are recorded.
  void pause(std::chrono::milliseconds d) override {
    pauses.push_back(d);
    clock += d;
  }
  // The clock starts at 1,000,000 ms, and the tests measure elapsed time from there.
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::time_point(clock); }
  std::string current_directory() override { return "/work"; }
  std::vector<std::string> arguments() override { return args; }
  // Counts the request to end instead of ending the test process.
  void end_process() override { ++ended; }

  bool lock_free = true;
  int found_on_try = 1'000;  // never
  // With 1 the first send is taken.
  std::size_t taken_on_send = 1;
  std::chrono::milliseconds send_takes{0};
  std::chrono::milliseconds clock{1'000'000};
  std::vector<std::string> args = {"/bin/z", "--flag"};
  std::string lock_name, listened;
  si::MessageHandler handler;
  int finds = 0, ended = 0;
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<Sent> sent;
};

// All 40 tries miss, with a 25 ms pause recorded after each one, a second in all; nothing is sent.
TEST(SingleInstanceHandOver, GivesUpAfterFortyMissesTwentyFiveMillisecondsApart) {
  FakePlatform platform;
  EXPECT_FALSE(si::hand_over(platform, *si::names_for("id")));
  EXPECT_EQ(platform.finds, 40);
  EXPECT_EQ(platform.pauses, std::vector<std::chrono::milliseconds>(40, std::chrono::milliseconds(25)));
  EXPECT_TRUE(platform.sent.empty());
}

TEST(SingleInstanceHandOver, SendsTheCurrentFormOnceFoundAndWaitsAtMostTenSeconds) {
  // 40 is the last try that still succeeds; found_on - 1 pauses come before the successful find.
  for (int found_on : {1, 3, 40}) {
    FakePlatform platform;
    platform.found_on_try = found_on;
    EXPECT_TRUE(si::hand_over(platform, *si::names_for("id")));
    EXPECT_EQ(platform.finds, found_on);
    EXPECT_EQ(platform.pauses.size(), static_cast<std::size_t>(found_on - 1));
    ASSERT_EQ(platform.sent.size(), 1u);
    EXPECT_EQ(platform.sent[0].kind, si::kCurrentForm);
    // The payload is current_directory() then each of arguments(), in the current form.
    EXPECT_EQ(platform.sent[0].payload, "/work\0/bin/z\0--flag"s);
    EXPECT_EQ(platform.sent[0].timeout, std::chrono::milliseconds(10'000));
  }
}

// A message the first copy did not take (it closed the connection first: it was busy or
// ending) is sent again until it is taken, within the ten seconds of the first send.
TEST(SingleInstanceHandOver, SendsAgainUntilTakenWithinTenSeconds) {
  using std::chrono::milliseconds;
  {
    // Trace: the first send takes 100 ms, then a 25 ms pause before a new find, so the second send
    // gets 10,000 - 125 ms and the third 10,000 - 250 ms, and is taken.
    FakePlatform platform;
    platform.found_on_try = 1;
    platform.taken_on_send = 3;
    platform.send_takes = milliseconds(100);
    EXPECT_TRUE(si::hand_over(platform, *si::names_for("id")));
    ASSERT_EQ(platform.sent.size(), 3u);
    EXPECT_EQ(platform.sent[1].payload, platform.sent[0].payload);
    // Each send has what is left of the ten seconds; a pause before each new find.
    EXPECT_EQ(platform.sent[0].timeout, milliseconds(10'000));
    EXPECT_EQ(platform.sent[1].timeout, milliseconds(10'000 - 125));
    EXPECT_EQ(platform.sent[2].timeout, milliseconds(10'000 - 250));
    EXPECT_EQ(platform.finds, 3);
  }
  {
    // Never taken: it ends at the deadline, and says so.
    FakePlatform platform;
    platform.found_on_try = 1;
    platform.taken_on_send = 1'000'000;
    // Each send uses 1,000 ms or its shrinking timeout, whichever is less, so the total stays
    // within ten seconds plus one 25 ms pause.
    platform.send_takes = milliseconds(1'000);
    EXPECT_FALSE(si::hand_over(platform, *si::names_for("id")));
    EXPECT_GT(platform.sent.size(), 5u);
    EXPECT_LE(platform.clock - milliseconds(1'000'000), milliseconds(10'000 + 25));
  }
  {
    // A message the first copy would refuse as too large is not sent at all.
    FakePlatform platform;
    platform.found_on_try = 1;
    // One argument alone is kMaxPayload bytes, so with the directory and program path the payload
    // is over the limit.
    platform.args = {"/bin/z", std::string(si::kMaxPayload, 'a')};
    EXPECT_FALSE(si::hand_over(platform, *si::names_for("id")));
    EXPECT_TRUE(platform.sent.empty());
  }
}

// The plugin owns the platform; `platform` is a raw view used only while `plugin` is alive to
// inspect what it was asked.
struct SingleInstancePlugin : ::testing::Test {
  SingleInstancePlugin() {
    state->context.config.identifier = "gg.example.app";
    auto owned = std::make_unique<FakePlatform>();
    platform = owned.get();
    plugin = si::make_plugin(
        [this](umbra::AppHandle app, std::vector<std::string> args, std::string cwd) {
          calls.push_back({std::move(args), std::move(cwd)});
          EXPECT_EQ(umbra::state_of(app), state);
        },
        std::move(owned));
  }
  std::shared_ptr<umbra::AppState> state = std::make_shared<umbra::AppState>();
  FakePlatform* platform = nullptr;
  std::unique_ptr<umbra::Plugin> plugin;
  std::vector<si::HandOver> calls;
};

TEST_F(SingleInstancePlugin, FirstCopyListensAndPassesEachAcceptedMessageToTheCallback) {
  umbra::AppHandle app(state);
  EXPECT_EQ(plugin->name(), "single-instance");
  ASSERT_TRUE(plugin->setup(app, nullptr));
  EXPECT_EQ(platform->lock_name, "gg.example.app-sim");
  EXPECT_EQ(platform->listened, "gg.example.app-siw");
  EXPECT_EQ(platform->ended, 0);
  ASSERT_TRUE(platform->handler);
  // "/d\0z\0\0" gives z and two empty arguments, kind 7 is ignored, the older form keeps only
  // "/o|a", and an empty current-form message gives an empty directory and no arguments.
  platform->handler(si::kCurrentForm, "/d\0z\0\0"s);
  platform->handler(7, "/ignored");
  platform->handler(si::kOlderForm, "/o|a\0b"s);
  platform->handler(si::kCurrentForm, "");
  EXPECT_EQ(calls, (std::vector<si::HandOver>{{{"z", "", ""}, "/d"}, {{"a"}, "/o"}, {{}, ""}}));
}

// A copy of the handler outlives everything else; the state expiring shows the handler holds no
// strong reference to it.
TEST_F(SingleInstancePlugin, EndpointDoesNotKeepTheApplicationAlive) {
  umbra::AppHandle app(state);
  ASSERT_TRUE(plugin->setup(app, nullptr));
  const std::weak_ptr<umbra::AppState> weak = state;
  auto handler = platform->handler;
  // The plugin moves into the state, so resetting the state releases the plugin too.
  state->plugins.push_back(std::move(plugin));
  app = umbra::AppHandle(nullptr);
  state.reset();
  EXPECT_TRUE(weak.expired());
}

TEST_F(SingleInstancePlugin, LaterCopyHandsOverAndEndsWithoutListening) {
  // The lock is held elsewhere and the first copy is found on the second try.
  platform->lock_free = false;
  platform->found_on_try = 2;
  umbra::AppHandle app(state);
  (void)plugin->setup(app, nullptr);
  EXPECT_EQ(platform->ended, 1);
  EXPECT_EQ(platform->sent.size(), 1u);
  EXPECT_EQ(platform->listened, "");
  EXPECT_TRUE(calls.empty());
}

TEST_F(SingleInstancePlugin, AnIdentifierThatNamesNoObjectLeavesThisCopyTheFirstUnreachable) {
  // None of these identifiers gives object names, so setup takes no lock, does not listen and does
  // not end; the same plugin is set up again for each.
  for (const char* identifier : {"gg\\example", "", "..", "gg.example app"}) {
    state->context.config.identifier = identifier;
    umbra::AppHandle app(state);
    EXPECT_TRUE(plugin->setup(app, nullptr)) << identifier;
    EXPECT_EQ(platform->lock_name, "") << identifier;
    EXPECT_EQ(platform->listened, "") << identifier;
    EXPECT_EQ(platform->ended, 0) << identifier;
  }
}

// The lock is held but no first copy is ever found: after 40 tries with nothing sent, this copy
// still ends.
TEST_F(SingleInstancePlugin, LaterCopyThatFindsNoFirstCopyStillEnds) {
  platform->lock_free = false;
  umbra::AppHandle app(state);
  (void)plugin->setup(app, nullptr);
  EXPECT_EQ(platform->finds, 40);
  EXPECT_TRUE(platform->sent.empty());
  EXPECT_EQ(platform->ended, 1);
}

}  // namespace

// The window-state store: the file's reader and writer, restoring a window, following
// its moves, resizes and close, and the plugin's load and save around them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "umbra/app.hpp"
#include "umbra/plugins/window_state.hpp"

namespace {

namespace ws = umbra::window_state;
using umbra::Monitor;
using umbra::PhysicalPosition;
using umbra::PhysicalSize;
using umbra::Result;
using umbra::WindowEvent;
using ws::WindowSnapshot;

// A window that records every change made to it, in order, and answers its queries
// from members a test sets. Any operation named in `failing` fails.
class RecordingWindow final : public umbra::Window {
 public:
  // The label defaults to "main", the label every loaded table in these tests uses, so a window
  // built as RecordingWindow("other") has no record to restore or update.
  explicit RecordingWindow(std::string label = "main") : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  // Every query goes through query(), so putting its name, such as "is_maximized", into `failing`
  // turns the member's value into an error result.
  Result<bool> is_fullscreen() const override { return query("is_fullscreen", fullscreen); }
  Result<bool> is_maximized() const override { return query("is_maximized", maximized); }
  Result<bool> is_minimized() const override { return query("is_minimized", minimized); }
  Result<bool> is_visible() const override { return query("is_visible", visible); }
  Result<bool> is_decorated() const override { return query("is_decorated", decorated); }
  Result<PhysicalSize> inner_size() const override { return query("inner_size", size); }
  Result<PhysicalPosition> outer_position() const override { return query("outer_position", position); }
  // Always answers with an empty optional and cannot be made to fail; the monitor-dependent steps
  // these tests check are driven through available_monitors instead.
  Result<std::optional<Monitor>> current_monitor() const override {
    return std::optional<Monitor>{};
  }
  // By default this is the one 1920x1080 monitor at the origin from `monitors`, which is why an
  // oversized record is cut to 1920x1080 in the restore cases.
  Result<std::vector<Monitor>> available_monitors() const override {
    return query("available_monitors", monitors);
  }
  // The recorded text carries the argument, so a test can compare the exact sequence, for example
  // "set_fullscreen(false)", against what the store asked for.
  Result<void> set_fullscreen(bool on) override {
    return change("set_fullscreen(" + flag(on) + ")", "set_fullscreen");
  }
  Result<void> set_decorations(bool on) override {
    return change("set_decorations(" + flag(on) + ")", "set_decorations");
  }
  // Recorded as "set_position(x,y)", e.g. "set_position(300,200)" when a maximized record is
  // placed at its previous spot.
  Result<void> set_position(PhysicalPosition p) override {
    return change("set_position(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")",
                  "set_position");
  }
  Result<void> set_size(PhysicalSize s) override {
    return change("set_size(" + std::to_string(s.width) + "," + std::to_string(s.height) + ")",
                  "set_size");
  }
  // Argument-free changes record just their name; `failing` matches against the second argument,
  // not the recorded text.
  Result<void> maximize() override { return change("maximize", "maximize"); }
  Result<void> unminimize() override { return change("unminimize", "unminimize"); }
  Result<void> show() override { return change("show", "show"); }
  Result<void> set_focus() override { return change("set_focus", "set_focus"); }
  Result<void> close() override { return change("close", "close"); }
  std::string url() const override { return {}; }

  // Defaults describe a visible, decorated, normal window; together with size and position below
  // they are what a close request or a restore without a record reads back, e.g. {1600, 900, 10,
  // 20, ...}.
  bool fullscreen = false, maximized = false, minimized = false, visible = true, decorated = true;
  PhysicalSize size{1600, 900};
  PhysicalPosition position{10, 20};
  // One monitor spanning x 0..1920 and y 0..1080, enough for the corner test to accept the places
  // used in the restore cases and refuse (5000, 5000).
  std::vector<Monitor> monitors{Monitor{std::nullopt, {0, 0}, {1920, 1080}}};
  // Holds operation names as passed to query() or change(), such as "set_size" or "is_visible",
  // never the recorded call text.
  std::set<std::string> failing;
  // Each change is appended before its failure is decided, so a failing step is always the last
  // entry; TheFirstFailingStepEndsIt depends on that.
  std::vector<std::string> calls;
  // Runs inside each change, as a windowing layer that reports events at once would.
  std::function<void()> during_change;

 private:
  // Spells a bool the way the recorded call text shows it.
  static std::string flag(bool on) { return on ? "true" : "false"; }
  // Returns an error whose message is "<name> failed" when the name is in `failing`, otherwise the
  // member's current value.
  template <class T>
  Result<T> query(const char* name, const T& value) const {
    if (failing.contains(name)) return umbra::fail(std::string(name) + " failed");
    return value;
  }
  // Order matters: the call is recorded, then the hook runs, then the failure is returned, so the
  // hook fires even for a change that fails and the list shows the failed attempt.
  Result<void> change(std::string call, const char* name) {
    calls.push_back(std::move(call));
    if (during_change) during_change();
    if (failing.contains(name)) return umbra::fail(std::string(name) + " failed");
    return {};
  }
  std::string label_;
};

// One record, written out as the file holds it.
std::string main_record(const std::string& body) { return R"({"main": )" + body + "}"; }
// Every member of a record with a value that differs from the default record, so a field the
// reader drops or swaps makes the comparison fail.
constexpr const char* kFullObject =
    R"({"width":800,"height":600,"x":-5,"y":7,"prev_x":1,"prev_y":2,)"
    R"("maximized":true,"visible":false,"decorated":false,"fullscreen":true})";
// The same values in the struct's order width, height, x, y, prev_x, prev_y, maximized, visible,
// decorated, fullscreen, which is also the order of the ten-value array form.
const WindowSnapshot kFullRecord{800, 600, -5, 7, 1, 2, true, false, false, true};

// ---- reader ----

TEST(WindowStateReader, AcceptsObjectsArraysAndEmptyTables) {
  // A text to parse and the exact table it must produce.
  struct Case {
    const char* name;
    std::string text;
    ws::StateMap expected;
  };
  // "negative zero" shows that -0 reads as 0 and that the default record is
  // {0,0,0,0,0,0,false,true,true,false}; "range limits" puts width at 4294967295 and the signed
  // fields at both 32-bit ends.
  const std::vector<Case> cases = {
      {"empty table", "{}", {}},
      {"whitespace around", " \n\t{ } \r\n", {}},
      {"object record", main_record(kFullObject), {{"main", kFullRecord}}},
      {"members in another order",
       main_record(R"({"fullscreen":true,"decorated":false,"visible":false,"maximized":true,)"
                   R"("prev_y":2,"prev_x":1,"y":7,"x":-5,"height":600,"width":800})"),
       {{"main", kFullRecord}}},
      {"other members skipped",
       main_record(R"({"width":800,"height":600,"x":-5,"y":7,"prev_x":1,"prev_y":2,"monitor":"DP-1",)"
                   R"("maximized":true,"visible":false,"decorated":false,"fullscreen":true,)"
                   R"("extra":{"width":"nested, not a field"}})"),
       {{"main", kFullRecord}}},
      {"array record", main_record("[800,600,-5,7,1,2,true,false,false,true]"),
       {{"main", kFullRecord}}},
      {"range limits",
       main_record("[4294967295,0,-2147483648,2147483647,-2147483648,2147483647,false,true,true,false]"),
       {{"main", {4294967295u, 0, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, false, true, true, false}}}},
      {"negative zero", main_record("[-0,0,-0,0,0,0,false,true,true,false]"), {{"main", {}}}},
      {"several labels",
       R"({"main": [1,2,3,4,5,6,false,true,true,false], "other": )" + std::string(kFullObject) + "}",
       {{"main", {1, 2, 3, 4, 5, 6, false, true, true, false}}, {"other", kFullRecord}}},
  };
  // Each case must parse and yield exactly its table; SCOPED_TRACE names the case in any failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = ws::parse_state_file(c.text);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, c.expected);
  }
}

// One bad record anywhere fails the whole parse instead of dropping that label, as "one good one
// bad" shows.
TEST(WindowStateReader, RejectsTheWholeFileOnAnyBadRecord) {
  // A valid array record reused in every case, so only the mistake around it differs.
  const std::string good = "[1,2,3,4,5,6,false,true,true,false]";
  // Numbers must be plain integers in range with no point or exponent, even the whole 1.0; flags
  // must be JSON true or false; the array form must hold exactly ten values; a comment before the
  // object is refused too.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty file", ""},
      {"not JSON", "window state"},
      {"top level array", "[" + good + "]"},
      {"top level null", "null"},
      {"trailing garbage", main_record(good) + " x"},
      {"second document", main_record(good) + " {}"},
      {"missing member",
       main_record(R"({"width":1,"height":2,"x":3,"y":4,"prev_x":5,"maximized":false,)"
                   R"("visible":true,"decorated":true,"fullscreen":false})")},
      {"member twice",
       main_record(R"({"width":1,"width":1,"height":2,"x":3,"y":4,"prev_x":5,"prev_y":6,)"
                   R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false})")},
      {"width above u32", main_record("[4294967296,2,3,4,5,6,false,true,true,false]")},
      {"negative width", main_record("[-1,2,3,4,5,6,false,true,true,false]")},
      {"x above i32", main_record("[1,2,2147483648,4,5,6,false,true,true,false]")},
      {"prev_y below i32", main_record("[1,2,3,4,5,-2147483649,false,true,true,false]")},
      {"fraction", main_record("[1.5,2,3,4,5,6,false,true,true,false]")},
      {"whole number with a point", main_record("[1.0,2,3,4,5,6,false,true,true,false]")},
      {"exponent", main_record("[1e2,2,3,4,5,6,false,true,true,false]")},
      {"number as text", main_record(R"(["1",2,3,4,5,6,false,true,true,false])")},
      {"flag as number", main_record("[1,2,3,4,5,6,0,true,true,false]")},
      {"flag null", main_record("[1,2,3,4,5,6,false,null,true,false]")},
      {"nine values", main_record("[1,2,3,4,5,6,false,true,true]")},
      {"eleven values", main_record("[1,2,3,4,5,6,false,true,true,false,false]")},
      {"record is a number", main_record("5")},
      {"one good one bad", R"({"other": )" + good + R"(, "main": [1]})"},
      {"comment", "/* saved */ " + main_record(good)},
      {"invalid UTF-8 label", "{\"m\xff\": " + good + "}"},
  };
  // A Result that converts to false is the only thing checked here: no particular error message is
  // required.
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ws::parse_state_file(text));
  }
}

// The reader holds the file to what the writer makes: one value per label, nothing but
// whitespace after the object, and no nesting deeper than a file of ours could need.
TEST(WindowStateReader, RefusesRepeatedLabelsTrailingBytesAndDeepNesting) {
  // The same valid record as in the previous test, reused so the refused cases differ from it only
  // in the part under test.
  const std::string good = "[1,2,3,4,5,6,false,true,true,false]";
  // Worked depth: with_extra(126) nests 126 arrays inside the record and the top object, 128
  // levels, and parses; with_extra(127) makes 129 and is refused, so 128 is the deepest accepted.
  const auto with_extra = [&](std::size_t depth) {
    // The extra member sits inside the top-level object and the record: depth + 2 levels.
    return main_record(R"({"width":1,"height":2,"x":3,"y":4,"prev_x":5,"prev_y":6,)"
                       R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false,"extra":)" +
                       std::string(depth, '[') + std::string(depth, ']') + "}");
  };
  // The escaped label spells the same label, so duplicate detection has to compare labels after
  // unescaping; NUL bytes and a byte-order mark count as content, not whitespace.
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"label twice", R"({"main": )" + good + R"(, "main": )" + good + "}"},
      {"label twice, once escaped", R"({"main": )" + good + R"(, "ma\u0069n": )" + good + "}"},
      {"NUL after the object", main_record(good) + std::string("\0", 1)},
      {"NUL and more after the object", main_record(good) + std::string("\0 x", 3)},
      {"NUL and whitespace after the object", main_record(good) + std::string("\0\n  ", 4)},
      {"byte-order mark before the object", "\xEF\xBB\xBF" + main_record(good)},
      {"extra member one level too deep", with_extra(127)},
      {"arrays 70,000 deep", std::string(70'000, '[') + std::string(70'000, ']')},
      {"objects 70,000 deep", [] {
         // 70,000 nested one-member objects around a 0, far past the 128-level limit.
         std::string text;
         for (int i = 0; i < 70'000; ++i) text += R"({"main":)";
         return text + "0" + std::string(70'000, '}');
       }()},
      {"extra member 70,000 deep, arrays and objects", [&] {
         // 35,000 array-object pairs make 70,000 levels, alternating the two kinds, inside the
         // record's extra member.
         std::string text;
         for (int i = 0; i < 35'000; ++i) text += R"([{"a":)";
         text += "0";
         for (int i = 0; i < 35'000; ++i) text += "}]";
         return main_record(R"({"width":1,"height":2,"x":3,"y":4,"prev_x":5,"prev_y":6,)"
                            R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false,"extra":)" +
                            text + "}");
       }()},
  };
  // Every text here must be refused outright.
  for (const auto& [name, text] : refused) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ws::parse_state_file(text));
  }
  // The same labels under other records, and nesting up to the limit, are fine.
  auto deepest = ws::parse_state_file(with_extra(126));
  // At exactly the limit the parse succeeds and the deep extra member is skipped like any unknown
  // member.
  ASSERT_TRUE(deepest) << deepest.error().message;
  // The record comes out with only its ten known fields, unaffected by the skipped nesting.
  EXPECT_EQ(deepest->at("main"), (WindowSnapshot{1, 2, 3, 4, 5, 6, false, true, true, false}));
  // A member called "main" inside a record is just an unknown member; only labels of the top-level
  // object must be unique.
  auto two = ws::parse_state_file(R"({"main": {"main": 1, "width":1,"height":2,"x":3,"y":4,"prev_x":5,)"
                                  R"("prev_y":6,"maximized":false,"visible":true,"decorated":true,)"
                                  R"("fullscreen":false}, "other": )" + good + "}");
  // Both labels are present, so the inner "main" neither replaced nor clashed with a label.
  ASSERT_TRUE(two) << two.error().message;
  EXPECT_EQ(two->size(), 2u);
}

// ---- writer ----

TEST(WindowStateWriter, WritesTheExactLayout) {
  // An empty table is exactly "{}": no newline, no spaces.
  EXPECT_EQ(ws::format_state_file({}), "{}");
  // Records are always written in object form, two-space indented, members in a fixed order, with
  // no newline after the closing brace.
  EXPECT_EQ(ws::format_state_file({{"main", {1600, 900, -8, 30, 0, 0, false, true, true, false}}}),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1600,\n"
            "    \"height\": 900,\n"
            "    \"x\": -8,\n"
            "    \"y\": 30,\n"
            "    \"prev_x\": 0,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
}

// The quote, backslash and newline in a label are escaped, non-ASCII UTF-8 bytes pass through, and
// the whole table, including the default record, reads back equal.
TEST(WindowStateWriter, EscapesLabelsAndReadsBackWhatItWrote) {
  const ws::StateMap states = {{"main", kFullRecord},
                               {"quote\"and\\slash\nline", {}},
                               {"caf\xc3\xa9", {4294967295u, 1, INT32_MIN, INT32_MAX, 0, 0, true, true, true, true}}};
  const std::string text = ws::format_state_file(states);
  // The escaped label must appear in exactly this form, followed by the opening of its record.
  EXPECT_NE(text.find(R"("quote\"and\\slash\nline": {)"), std::string::npos) << text;
  // No newline after the last brace.
  EXPECT_NE(text.back(), '\n');
  // What the writer produced must be accepted by the reader and give back the table that was
  // written.
  auto parsed = ws::parse_state_file(text);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(*parsed, states);
}

// ---- the corner test ----

TEST(WindowStateCorners, ACornerCountsOnlyInsideTheMonitor) {
  // The first monitor covers x 0..1920, y 0..1080; the second covers x 1920..3200 and y -200..824
  // (1920+1280, -200+1024).
  const std::vector<Monitor> monitors = {Monitor{std::nullopt, {0, 0}, {1920, 1080}},
                                         Monitor{std::nullopt, {1920, -200}, {1280, 1024}}};
  // A record, of which only x, y, width and height matter here, and whether it counts as on a
  // monitor.
  struct Case {
    const char* name;
    WindowSnapshot record;
    bool on;
  };
  // Leaves every other field at its default, since only the rectangle is tested.
  auto rect = [](std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
    WindowSnapshot r;
    r.x = x, r.y = y, r.width = w, r.height = h;
    return r;
  };
  // Corners are (x, y) and (x+w, y+h): (-100,-100,100,100) has its bottom-right at (0,0), the
  // first monitor's top-left, and counts, so left and top edges are inside; (1920,1080,100,100)
  // touches only right and bottom edges and is off.
  const Case cases[] = {
      {"inside", rect(100, 100, 800, 600), true},
      {"only bottom-right corner on", rect(-700, -500, 800, 600), true},
      {"only top-right corner on", rect(-700, 1000, 800, 600), true},
      {"only bottom-left corner on the second monitor", rect(3100, -900, 200, 800), true},
      {"corners on the right and bottom edges", rect(1920 + 1280, 1080 + 500, 10, 10), false},
      {"top-left exactly on the far corner", rect(1920, 1080, 100, 100), false},
      {"right edge of the first is the second's left", rect(1820, 900, 100, 100), true},
      {"bottom-right on the monitor's top-left corner", rect(-100, -100, 100, 100), true},
      {"top-left on the bottom edge", rect(100, 1080, 50, 50), false},
      {"top-left on the right edge of the right monitor", rect(3200, 0, 50, 50), false},
      {"far away", rect(-100000, -100000, 50, 50), false},
      {"huge rectangle whose corners are all off", rect(-10, -10, 4000, 4000), false},
      {"sums past the 32-bit range", rect(INT32_MAX, INT32_MAX, 4294967295u, 4294967295u), false},
  };
  // Each rectangle is checked against both monitors at once.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ws::rectangle_on_monitors(c.record, monitors), c.on);
  }
  // With no monitors nothing can be on one.
  EXPECT_FALSE(ws::rectangle_on_monitors(rect(0, 0, 10, 10), {}));
}

// ---- restore ----

TEST(WindowStateRestore, AppliesTheRecordInOrder) {
  // A stored record and the exact calls restoring it must make.
  struct Case {
    const char* name;
    WindowSnapshot record;
    std::vector<std::string> calls;
  };
  // Order is decorations, position, size, maximize, fullscreen, then show and focus when visible;
  // a maximized record is placed at prev_x/prev_y, a place off every monitor or a width of 0 skips
  // only that step.
  const Case cases[] = {
      {"plain window", {800, 600, 100, 50, 7, 8, false, true, true, false},
       {"set_decorations(true)", "set_position(100,50)", "set_size(800,600)",
        "set_fullscreen(false)", "show", "set_focus"}},
      {"maximized goes to the place before it was maximized",
       {800, 600, 0, 0, 300, 200, true, true, false, false},
       {"set_decorations(false)", "set_position(300,200)", "set_size(800,600)", "maximize",
        "set_fullscreen(false)", "show", "set_focus"}},
      {"fullscreen, not visible: neither shown nor focused",
       {800, 600, 100, 50, 0, 0, false, false, true, true},
       {"set_decorations(true)", "set_position(100,50)", "set_size(800,600)",
        "set_fullscreen(true)"}},
      {"on no monitor: not placed, the rest still applies",
       {800, 600, 5000, 5000, 0, 0, true, true, true, false},
       {"set_decorations(true)", "set_size(800,600)", "maximize", "set_fullscreen(false)", "show",
        "set_focus"}},
      {"no size: the place and the states still apply",
       {0, 600, 100, 50, 100, 50, true, true, true, true},
       {"set_decorations(true)", "set_position(100,50)", "maximize", "set_fullscreen(true)",
        "show", "set_focus"}},
      {"maximized: the corner test uses x and y, not the previous place",
       {800, 600, -5000, -5000, 100, 100, true, true, true, false},
       {"set_decorations(true)", "set_size(800,600)", "maximize", "set_fullscreen(false)", "show",
        "set_focus"}},
      {"larger than the monitors: cut to them",
       {100000, 4294967295u, 100, 50, 0, 0, false, true, true, false},
       {"set_decorations(true)", "set_position(100,50)", "set_size(1920,1080)",
        "set_fullscreen(false)", "show", "set_focus"}},
  };
  // A fresh store per case, loaded with just this record under "main".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ws::StateStore store;
    store.load({{"main", c.record}});
    RecordingWindow window;
    store.restore(window);
    EXPECT_EQ(window.calls, c.calls);
    // find must still return the loaded record: applying it to the window records nothing.
    EXPECT_EQ(store.find("main"), c.record);  // restoring changes nothing in the table
  }
}

// Worked extent: the monitors span x -1280..1920 and y 0..1224, so any size is cut to 3200x1224,
// each side on its own, e.g. 4294967295x10 becomes 3200x10.
TEST(WindowStateRestore, ASizeIsCutToTheMonitorsTogether) {
  const std::vector<Monitor> side_by_side = {Monitor{std::nullopt, {-1280, 200}, {1280, 1024}},
                                             Monitor{std::nullopt, {0, 0}, {1920, 1080}}};
  // A requested size, the monitors to fit it to, and the size that should come out.
  struct Case {
    PhysicalSize asked;
    std::vector<Monitor> monitors;
    PhysicalSize given;
  };
  // No monitors, or only a monitor of size 0, give nothing to cut to, so the request comes back
  // unchanged.
  const Case cases[] = {
      {{800, 600}, side_by_side, {800, 600}},
      {{3200, 1224}, side_by_side, {3200, 1224}},      // exactly both monitors' extent
      {{100000, 70000}, side_by_side, {3200, 1224}},
      {{4294967295u, 10}, side_by_side, {3200, 10}},
      {{100000, 70000}, {}, {100000, 70000}},         // no monitor known: nothing to cut to
      {{100000, 70000}, {Monitor{std::nullopt, {0, 0}, {0, 0}}}, {100000, 70000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked.width) + "x" + std::to_string(c.asked.height));
    // fit_to_monitors is called directly, without a window.
    const PhysicalSize given = ws::fit_to_monitors(c.asked, c.monitors);
    EXPECT_EQ(given.width, c.given.width);
    EXPECT_EQ(given.height, c.given.height);
  }
  // Monitors that cannot be read leave the size as the record has it.
  ws::StateStore store({static_cast<std::uint32_t>(ws::StateKind::Size)});
  // Only the Size kind is tracked; with available_monitors failing the record's size is applied
  // uncut, whereas in the full restore of the next test the same failure ends the restore after
  // set_decorations.
  store.load({{"main", {100000, 70000, 0, 0, 0, 0, false, true, true, false}}});
  RecordingWindow window;
  window.failing = {"available_monitors"};
  store.restore(window);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"set_size(100000,70000)"}));
}

// A maximized record, so the position step uses prev_x/prev_y (0,0) rather than (100,50).
TEST(WindowStateRestore, TheFirstFailingStepEndsIt) {
  // The record's maximized flag is why maximize follows set_size in every case's list of calls.
  const WindowSnapshot record{800, 600, 100, 50, 0, 0, true, true, true, false};
  struct Case {
    const char* failing;
    std::vector<std::string> calls;
  };
  // Monitors are read after decorations and before placing; a failing show stops before set_focus.
  const Case cases[] = {
      {"set_decorations", {"set_decorations(true)"}},
      {"available_monitors", {"set_decorations(true)"}},
      {"set_position", {"set_decorations(true)", "set_position(0,0)"}},
      {"set_size", {"set_decorations(true)", "set_position(0,0)", "set_size(800,600)"}},
      {"maximize", {"set_decorations(true)", "set_position(0,0)", "set_size(800,600)", "maximize"}},
      {"show",
       {"set_decorations(true)", "set_position(0,0)", "set_size(800,600)", "maximize",
        "set_fullscreen(false)", "show"}},
  };
  // Each case fails exactly one named operation on a fresh window.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    ws::StateStore store;
    store.load({{"main", record}});
    RecordingWindow window;
    window.failing = {c.failing};
    store.restore(window);
    EXPECT_EQ(window.calls, c.calls);
    // A failed restore leaves the loaded record as it was.
    EXPECT_EQ(store.find("main"), record);
  }
}

// Only the tracked kinds are applied: here no decorations, position, maximize, show or focus, even
// though the record is visible.
TEST(WindowStateRestore, TracksOnlyTheKindsInTheFlags) {
  ws::StateStore store({static_cast<std::uint32_t>(ws::StateKind::Size) |
                        static_cast<std::uint32_t>(ws::StateKind::Fullscreen)});
  // The record is both maximized and fullscreen, but only the fullscreen flag and the size are
  // tracked.
  store.load({{"main", {800, 600, 100, 50, 0, 0, true, true, false, true}}});
  RecordingWindow window;
  store.restore(window);
  // Exactly the size and the fullscreen flag are applied, in that order.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"set_size(800,600)", "set_fullscreen(true)"}));
}

// When there is nothing to restore, the window is only shown and focused, and its live state is
// taken as the record.
TEST(WindowStateRestore, WithoutARecordTheLiveWindowBecomesTheRecord) {
  // No record, a default record (counts as none), and a record under another label.
  const std::vector<ws::StateMap> tables = {{}, {{"main", {}}}, {{"other", kFullRecord}}};
  // Each table leaves the store with nothing to apply to "main".
  for (const ws::StateMap& table : tables) {
    SCOPED_TRACE(table.size());
    ws::StateStore store;
    store.load(table);
    RecordingWindow window;
    window.size = {1600, 900};
    window.position = {-8, 30};
    window.fullscreen = true;
    store.restore(window);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "set_focus"}));
    // The live values make the record: 1600x900 at (-8,30), fullscreen, prev_x and prev_y 0.
    EXPECT_EQ(store.find("main"), (WindowSnapshot{1600, 900, -8, 30, 0, 0, false, true, true, true}));
    // A record under another label is kept untouched alongside the new one.
    if (table.contains("other")) {
      EXPECT_EQ(store.find("other"), kFullRecord);
    }
  }
}

// The hook sends a move and a resize from inside every change of the restore; none of them may
// reach the record.
TEST(WindowStateRestore, MovesAndResizesItCausesAreNotRecorded) {
  // A plain visible record, so every restore step runs and fires the hook.
  const WindowSnapshot record{800, 600, 100, 50, 0, 0, false, true, true, false};
  ws::StateStore store;
  store.load({{"main", record}});
  RecordingWindow window;
  // A windowing layer that reports the move and the resize while the restore still runs.
  window.during_change = [&] {
    store.on_event(window, WindowEvent{WindowEvent::Kind::Moved, {1, 1}, {}});
    store.on_event(window, WindowEvent{WindowEvent::Kind::Resized, {}, {2, 2}});
  };
  store.restore(window);
  // The record still holds what was loaded, not (1,1) or 2x2.
  EXPECT_EQ(store.find("main"), record);
}

// After a restore the window manager answers with events of its own, some of them late;
// the window settles when it shows what was asked, or when its events pause.
TEST(WindowStateRestore, TheWindowsAnswersToTheRestoreAreNotRecorded) {
  using namespace std::chrono_literals;
  using Clock = ws::StateStore::Clock;
  // One window-manager report: when it arrives, and the place, size and maximized state the window
  // then shows.
  struct Event {
    std::chrono::milliseconds at;
    PhysicalPosition position;
    PhysicalSize size;
    bool maximized;
  };
  // The store's quiet period, in milliseconds, so cases can place events just inside and past it.
  const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(ws::StateStore::kSettleQuiet);
  // A plain record at (100,50) sized 800x600.
  const WindowSnapshot normal{800, 600, 100, 50, 7, 8, false, true, true, false};
  // A maximized record whose earlier normal place is (300,200).
  const WindowSnapshot maximized{800, 600, 0, 0, 300, 200, true, true, true, false};
  // With no record the store starts from the live window instead.
  struct Case {
    const char* name;
    std::optional<WindowSnapshot> record;
    std::vector<Event> events;
    WindowSnapshot expected;
  };
  // In the pause case the events at 0ms, 5ms and quiet-1ms are all within a quiet period of the
  // one before, so they are ignored; the event at 2*quiet comes quiet+1ms later and counts, with
  // prev staying at the loaded (100,50).
  const Case cases[] = {
      {"placed at its first size, then at the saved size and place: nothing recorded",
       normal,
       {{0ms, {159, 137}, {1600, 900}, false}, {5ms, {100, 50}, {1600, 900}, false},
        {9ms, {100, 50}, {800, 600}, false}},
       normal},
      {"after the window showed what was asked, the player's move and size count",
       normal,
       {{0ms, {100, 50}, {800, 600}, false}, {400ms, {300, 250}, {800, 600}, false},
        {500ms, {300, 250}, {1024, 700}, false}},
       {1024, 700, 300, 250, 100, 50, false, true, true, false}},
      {"maximized before it showed the saved size: the places it passed are not kept",
       maximized,
       {{0ms, {159, 137}, {1600, 900}, false}, {3ms, {299, 199}, {1600, 900}, false},
        {6ms, {0, 0}, {1600, 900}, false}, {7ms, {0, 0}, {1920, 1061}, true},
        {8ms, {0, 0}, {1920, 1061}, true}},
       maximized},
      {"a size the window never shows: events count again after a pause",
       WindowSnapshot{500, 300, 100, 50, 7, 8, false, true, true, false},
       {{0ms, {100, 50}, {1600, 900}, false}, {5ms, {100, 50}, {1024, 600}, false},
        {quiet - 1ms, {120, 50}, {1024, 600}, false},
        {2 * quiet, {400, 300}, {1024, 600}, false}},
       {1024, 600, 400, 300, 100, 50, false, true, true, false}},
      {"no record: the first placement is not a move, what follows is",
       std::nullopt,
       {{0ms, {159, 137}, {1600, 900}, false}, {300ms, {200, 100}, {1600, 900}, false}},
       {1600, 900, 200, 100, 10, 20, false, true, true, false}},
  };
  // Each case gets its own clock, store and window.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The injected clock reads this variable, so the time of each event is set before it is
    // delivered.
    Clock::time_point now{};
    // All kinds are tracked, and the lambda replaces the real clock.
    ws::StateStore store(ws::StateKindFlags::all(), [&] { return now; });
    if (c.record) store.load({{"main", *c.record}});
    RecordingWindow window;
    // Restore runs first, so the following events are the window's answers to it.
    store.restore(window);
    // The window's members are updated before each event, so queries made while handling it agree
    // with the event.
    for (const Event& e : c.events) {
      now = Clock::time_point{} + e.at;
      window.position = e.position;
      window.size = e.size;
      window.maximized = e.maximized;
      store.on_event(window, WindowEvent{WindowEvent::Kind::Moved, e.position, {}});
      store.on_event(window, WindowEvent{WindowEvent::Kind::Resized, {}, e.size});
    }
    // Only what counts as the user's own changes should be in the final record.
    EXPECT_EQ(store.find("main"), c.expected);
  }
}

// A move to the recorded x,y keeps prev_x/prev_y at (7,8) instead of overwriting them with the
// same place.
TEST(WindowStateEvents, AMoveToWhereTheWindowIsKeepsThePreviousPlace) {
  const WindowSnapshot start{800, 600, 100, 50, 7, 8, false, true, true, false};
  ws::StateStore store;
  store.load({{"main", start}});
  RecordingWindow window;
  store.on_event(window, WindowEvent{WindowEvent::Kind::Moved, {100, 50}, {}});
  EXPECT_EQ(store.find("main"), start);
}

// ---- following the window ----

TEST(WindowStateEvents, MovesAndResizesFollowTheirGuards) {
  // A plain record at (100,50) with an earlier place of (7,8).
  const WindowSnapshot start{800, 600, 100, 50, 7, 8, false, true, true, false};
  struct Case {
    const char* name;
    bool minimized, maximized;
    std::vector<std::string> failing;
    WindowSnapshot after_move, after_resize;
  };
  // A counted move puts the old x,y into prev: (100,50) becomes prev and (300,400) the place.
  const WindowSnapshot moved{800, 600, 300, 400, 100, 50, false, true, true, false};
  // A counted resize changes only the size, leaving the place and the earlier place as they were.
  const WindowSnapshot resized{1024, 768, 100, 50, 7, 8, false, true, true, false};
  // A minimized window ignores both events, a maximized one ignores only resizes, and failing
  // is_minimized/is_maximized queries are treated as no.
  const Case cases[] = {
      {"normal", false, false, {}, moved, resized},
      {"minimized", true, false, {}, start, start},
      {"maximized: moves still count", false, true, {}, moved, start},
      {"failed queries count as no", false, false, {"is_minimized", "is_maximized"}, moved, resized},
  };
  // Each guard is set on a fresh window before the events.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow window;
    window.minimized = c.minimized;
    window.maximized = c.maximized;
    window.failing.insert(c.failing.begin(), c.failing.end());
    ws::StateStore store;
    store.load({{"main", start}});
    // The move is checked on its own against the freshly loaded record.
    store.on_event(window, WindowEvent{WindowEvent::Kind::Moved, {300, 400}, {}});
    EXPECT_EQ(store.find("main"), c.after_move);
    // Reloading resets the record, so the resize is judged without the move before it.
    store.load({{"main", start}});
    store.on_event(window, WindowEvent{WindowEvent::Kind::Resized, {}, {1024, 768}});
    EXPECT_EQ(store.find("main"), c.after_resize);
  }
}

// A window labelled "other" has no record: neither a move nor a close request creates one.
TEST(WindowStateEvents, EventsWithoutARecordOrNotTrackedChangeNothing) {
  RecordingWindow window("other");
  ws::StateStore store;
  store.load({{"main", kFullRecord}});
  store.on_event(window, WindowEvent{WindowEvent::Kind::Moved, {1, 1}, {}});
  store.on_event(window, WindowEvent{WindowEvent::Kind::CloseRequested, {}, {}});
  // snapshot() returns the whole table, which must still be just the loaded record.
  EXPECT_EQ(store.snapshot(), (ws::StateMap{{"main", kFullRecord}}));

  RecordingWindow main;
  // With only Maximized tracked, moves, resizes and focus changes leave the record alone.
  ws::StateStore flags_only({static_cast<std::uint32_t>(ws::StateKind::Maximized)});
  const WindowSnapshot start{800, 600, 100, 50, 0, 0, false, true, true, false};
  flags_only.load({{"main", start}});
  flags_only.on_event(main, WindowEvent{WindowEvent::Kind::Moved, {1, 1}, {}});
  flags_only.on_event(main, WindowEvent{WindowEvent::Kind::Resized, {}, {2, 2}});
  flags_only.on_event(main, WindowEvent{WindowEvent::Kind::Focused, {}, {}});
  // The record is exactly as loaded, despite the move, resize and focus events.
  EXPECT_EQ(flags_only.find("main"), start);
}

// A close request rereads the window; prev_x/prev_y stay (7,8) in every case.
TEST(WindowStateEvents, CloseRequestRefreshesTheRecord) {
  // The same plain record is loaded before each close request.
  const WindowSnapshot start{800, 600, 100, 50, 7, 8, false, true, true, false};
  struct Case {
    const char* name;
    std::function<void(RecordingWindow&)> set_up;
    WindowSnapshot expected;
  };
  // is_maximized is read first and its failure changes nothing; fullscreen and decorated are taken
  // before a failing is_visible stops the rest; a failing outer_position still keeps the size read
  // before it; a side of 0 keeps the old size but not the old place.
  const Case cases[] = {
      {"normal window: everything from the window", [](RecordingWindow&) {},
       {1600, 900, 10, 20, 7, 8, false, true, true, false}},
      {"maximized keeps size and place", [](RecordingWindow& w) { w.maximized = true; },
       {800, 600, 100, 50, 7, 8, true, true, true, false}},
      {"minimized keeps size and place, flags refresh",
       [](RecordingWindow& w) { w.minimized = true, w.visible = false, w.fullscreen = true; },
       {800, 600, 100, 50, 7, 8, false, false, true, true}},
      {"a side of 0 keeps the size", [](RecordingWindow& w) { w.size = {0, 900}; },
       {800, 600, 10, 20, 7, 8, false, true, true, false}},
      {"a failed query keeps what came before it",
       [](RecordingWindow& w) { w.fullscreen = true, w.decorated = false, w.failing = {"is_visible"}; },
       {800, 600, 100, 50, 7, 8, false, true, false, true}},
      {"failing first query changes nothing",
       [](RecordingWindow& w) { w.maximized = true, w.failing = {"is_maximized"}; }, start},
      {"failing position keeps the new size",
       [](RecordingWindow& w) { w.failing = {"outer_position"}; },
       {1600, 900, 100, 50, 7, 8, false, true, true, false}},
  };
  // Each case sets up its own window state before the close request.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow window;
    c.set_up(window);
    ws::StateStore store;
    store.load({{"main", start}});
    store.on_event(window, WindowEvent{WindowEvent::Kind::CloseRequested, {}, {}});
    EXPECT_EQ(store.find("main"), c.expected);
  }
}

// ---- the file on disk and the plugin ----

class WindowStateFiles : public ::testing::Test {
 protected:
  // A folder unique to the random seed and the test name, emptied first so a leftover from an
  // earlier run cannot change the result.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("window-state-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
  }
  // Whatever a test wrote is removed afterwards.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Reads the whole file as bytes; a missing file gives an empty string.
  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Creates any missing parent folders before writing.
  static void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // Points the plugin's folder at the test folder, so it reads and writes only there.
  std::unique_ptr<umbra::Plugin> plugin(ws::Settings settings = {}) {
    settings.folder = [folder = folder_]() -> Result<std::filesystem::path> { return folder; };
    return ws::init(std::move(settings));
  }
  // Directory order is unspecified, so callers sort or only count.
  std::vector<std::string> folder_listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::filesystem::path folder_;
};

// The file sits two folders down that do not exist yet.
TEST_F(WindowStateFiles, WritingCreatesTheFoldersAndReplacesTheFile) {
  // Neither "a" nor "b" exists before the write.
  const auto file = folder_ / "a" / "b" / ".window-state.json";
  // Writing creates both missing folders.
  ASSERT_TRUE(ws::write_state_file(file, {{"main", kFullRecord}}));
  EXPECT_EQ(read(file), ws::format_state_file({{"main", kFullRecord}}));
  // A second write replaces the file rather than appending to it.
  ASSERT_TRUE(ws::write_state_file(file, {}));
  EXPECT_EQ(read(file), "{}");
  // The empty table written just before reads back as an empty table.
  auto back = ws::read_state_file(file);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->empty());
  // Only the target file may remain in its folder.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{".window-state.json"});  // no temporary left over
}

// Both failures must leave what was already on disk as it was.
TEST_F(WindowStateFiles, AFailedWriteLeavesTheOldFileAlone) {
  // The folder's place is taken by a file: the folder cannot be made.
  write(folder_ / "blocked", "keep me");
  // A file named "blocked" stands where the folder should be.
  EXPECT_FALSE(ws::write_state_file(folder_ / "blocked" / ".window-state.json", {}));
  EXPECT_EQ(read(folder_ / "blocked"), "keep me");
  // The target is a folder with something in it: the rename fails and the temporary goes.
  write(folder_ / "target" / "inside", "keep me too");
  // The final rename fails because a non-empty folder holds the target path.
  EXPECT_FALSE(ws::write_state_file(folder_ / "target", {{"main", kFullRecord}}));
  EXPECT_EQ(read(folder_ / "target" / "inside"), "keep me too");
  // Only "blocked" and "target" remain, so the temporary of the failed write was removed.
  EXPECT_EQ(folder_listing().size(), 2u);
}

// A missing path, a folder and a file of 17 MiB plus two braces are all read errors.
TEST_F(WindowStateFiles, MissingOrOversizedFilesAreNotRead) {
  EXPECT_FALSE(ws::read_state_file(folder_ / "missing.json"));
  EXPECT_FALSE(ws::read_state_file(folder_));
  // 17u << 20 is 17,825,792 spaces, plus the two braces.
  write(folder_ / "big.json", "{" + std::string(17u << 20, ' ') + "}");
  EXPECT_FALSE(ws::read_state_file(folder_ / "big.json"));
}

#ifndef _WIN32  // devices, pipes and /proc are POSIX
// A file that cannot be read, or never ends, is a damaged file: an error, never a throw,
// a hang or a read without end.
TEST_F(WindowStateFiles, UnreadableOrEndlessFilesAreDamagedFiles) {
  // Each case puts a different kind of object at this path before reading it.
  const auto file = folder_ / ".window-state.json";
  // The folder has to exist before any case creates its object inside it.
  std::filesystem::create_directories(folder_);
  // The old object is removed before the next one is made in its place.
  const auto replace_with = [&](auto make) {
    std::filesystem::remove(file);
    make();
  };
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  // The gigabyte case is 1 << 30 = 1,073,741,824 bytes; the pipe has no writer, so reading it must
  // return an error instead of waiting.
  const std::vector<Case> cases = {
      // Reading this fails with EIO, as a failing disk or network home would.
      {"read error", [&] { std::filesystem::create_symlink("/proc/self/mem", file); }},
      {"endless device", [&] { std::filesystem::create_symlink("/dev/zero", file); }},
      {"a gigabyte, sparse", [&] {
         write(file, "{");
         std::filesystem::resize_file(file, std::uintmax_t{1} << 30);
       }},
      {"a pipe nobody writes to", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"a folder", [&] { std::filesystem::create_directory(file); }},
      {"a link to nowhere", [&] { std::filesystem::create_symlink(folder_ / "nowhere", file); }},
  };
  // Every case must give an error result without throwing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    replace_with(c.make);
    // Starts as a failure, so a throw caught by EXPECT_NO_THROW still leaves the check below
    // false.
    Result<ws::StateMap> read = umbra::fail("not read");
    EXPECT_NO_THROW(read = ws::read_state_file(file));
    EXPECT_FALSE(read);
    // remove_all also clears the folder case.
    std::filesystem::remove_all(file);
  }
}
#endif

// A save that was cut off leaves its temporary file behind; the next save removes it,
// and leaves every other file of the folder alone.
TEST_F(WindowStateFiles, ASaveRemovesTheTemporaryFilesOfInterruptedSaves) {
  // The state file the save below writes and the temporaries sit next to.
  const auto file = folder_ / ".window-state.json";
  // Partial contents of the kind an interrupted save leaves.
  write(folder_ / ".window-state.json.3f9a0c1d77e2b4a5.tmp", R"({"main": [1,2)");
  write(folder_ / ".window-state.json.new.tmp", "{");
  // Files whose names only share the prefix, or belong to another file, must survive.
  write(folder_ / ".window-state.json.bak", "kept");
  write(folder_ / "other.json.3f9a.tmp", "kept");
  // Saving also clears the temporaries of earlier, interrupted saves.
  ASSERT_TRUE(ws::write_state_file(file, {{"main", kFullRecord}}));
  auto left = folder_listing();
  std::sort(left.begin(), left.end());
  // Both .tmp files of the state file are gone; the .bak file and the other file's temporary stay.
  EXPECT_EQ(left, (std::vector<std::string>{".window-state.json", ".window-state.json.bak",
                                            "other.json.3f9a.tmp"}));
  // The new table is written in full despite the stale files.
  EXPECT_EQ(read(file), ws::format_state_file({{"main", kFullRecord}}));
}

// The full cycle: setup loads the file, a new window is restored, the user's move is recorded, a
// close request refreshes, and the file changes only at exit.
TEST_F(WindowStateFiles, PluginLoadsRestoresFollowsAndSaves) {
  const auto file = folder_ / ".window-state.json";
  const WindowSnapshot other{300, 200, 1, 2, 3, 4, false, false, true, false};
  // A hand-written file in array form, whose layout differs from the writer's.
  write(file, R"({"main": [800,600,100,50,0,0,false,true,true,false], "other": [300,200,1,2,3,4,false,false,true,false]})");
  auto p = plugin();
  EXPECT_EQ(p->name(), "window-state");
  umbra::AppHandle app(nullptr);
  // setup reads the file.
  ASSERT_TRUE(p->setup(app, nullptr));
  RecordingWindow window;
  // on_window_created restores from the loaded record.
  p->on_window_created(window);
  EXPECT_EQ(window.calls.front(), "set_decorations(true)");
  EXPECT_EQ(window.calls.at(1), "set_position(100,50)");
  // The window shows the saved place and size: the window manager's answer, not recorded.
  window.position = {100, 50};
  window.size = {800, 600};
  // The window showing the requested place and size is the answer to the restore, so it is not
  // recorded.
  p->on_window_event(window, WindowEvent{WindowEvent::Kind::Moved, {100, 50}, {}});
  // The player's move is.
  window.position = {40, 60};
  // This move comes after the window settled and counts, with (100,50) becoming the earlier place.
  p->on_window_event(window, WindowEvent{WindowEvent::Kind::Moved, {40, 60}, {}});
  window.size = {1280, 720};
  window.position = {40, 60};
  window.maximized = true;
  // The window is maximized at close, so size 800x600 and place (40,60) stay and only the flags
  // refresh.
  p->on_window_event(window, WindowEvent{WindowEvent::Kind::CloseRequested, {}, {}});
  // The hand-written file begins with these nine characters, while the writer starts with "{\n",
  // so a match shows nothing was written yet.
  EXPECT_EQ(read(file).substr(0, 9), R"({"main": )");  // nothing written before the exit
  // Exit writes the whole table, including "other", which no window touched.
  p->on_exit(app);
  EXPECT_EQ(read(file), ws::format_state_file({{"main", {800, 600, 40, 60, 100, 50, true, true, true, false}},
                                                {"other", other}}));
}

// A file with a nine-value record is refused as a whole, yet left on disk until exit.
TEST_F(WindowStateFiles, PluginReplacesACorruptFileOnlyAtExit) {
  const auto file = folder_ / ".window-state.json";
  const std::string corrupt = main_record("[800,600,100,50,0,0,false,true,true]");
  write(file, corrupt);
  auto p = plugin();
  umbra::AppHandle app(nullptr);
  // setup does not rewrite the file it cannot read.
  ASSERT_TRUE(p->setup(app, nullptr));
  EXPECT_EQ(read(file), corrupt);
  RecordingWindow window;
  p->on_window_created(window);
  // No record was loaded, so the window is only shown and focused.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "set_focus"}));
  p->on_exit(app);
  // At exit the unreadable file is replaced by the live window's record.
  EXPECT_EQ(read(file), ws::format_state_file({{"main", {1600, 900, 10, 20, 0, 0, false, true, true, false}}}));
}

// A denied label gets no restore and no record; a skipped restore still has its events followed.
TEST_F(WindowStateFiles, PluginSkipsDeniedWindowsAndSkippedRestores) {
  ws::Settings settings;
  settings.denylist = {"hidden"};
  settings.skip_initial_state = {"main"};
  write(folder_ / ".window-state.json", main_record(kFullObject));
  auto p = plugin(settings);
  umbra::AppHandle app(nullptr);
  ASSERT_TRUE(p->setup(app, nullptr));
  RecordingWindow main, hidden("hidden");
  // Neither window is restored: "main" is in skip_initial_state, "hidden" is in the denylist.
  p->on_window_created(main);
  p->on_window_created(hidden);
  EXPECT_TRUE(main.calls.empty());
  EXPECT_TRUE(hidden.calls.empty());
  // The move is still recorded for "main".
  p->on_window_event(main, WindowEvent{WindowEvent::Kind::Moved, {40, 60}, {}});
  // The close request for the denied window adds nothing to the table.
  p->on_window_event(hidden, WindowEvent{WindowEvent::Kind::CloseRequested, {}, {}});
  p->on_exit(app);
  auto saved = ws::read_state_file(folder_ / ".window-state.json");
  ASSERT_TRUE(saved);
  // Worked expectation: the move to (40,60) turns the loaded x,y (-5,7) into prev_x/prev_y.
  WindowSnapshot moved = kFullRecord;
  moved.prev_x = moved.x, moved.prev_y = moved.y, moved.x = 40, moved.y = 60;
  // The saved table holds only "main".
  EXPECT_EQ(*saved, (ws::StateMap{{"main", moved}}));
}

// When the folder cannot be had, setup still succeeds and nothing is created on disk.
TEST_F(WindowStateFiles, PluginWithoutAFolderNeitherReadsNorWrites) {
  ws::Settings settings;
  // The folder function returns an error instead of a path.
  settings.folder = []() -> Result<std::filesystem::path> { return umbra::fail("no folder"); };
  auto p = ws::init(std::move(settings));
  umbra::AppHandle app(nullptr);
  // setup still succeeds without a folder.
  EXPECT_TRUE(p->setup(app, nullptr));
  RecordingWindow window;
  p->on_window_created(window);
  p->on_exit(app);
  // The test folder was never created.
  EXPECT_FALSE(std::filesystem::exists(folder_));
  // Without a running application there is no platform folder either.
  auto defaults = ws::init();
  EXPECT_TRUE(defaults->setup(app, nullptr));
  defaults->on_exit(app);
}

}  // namespace

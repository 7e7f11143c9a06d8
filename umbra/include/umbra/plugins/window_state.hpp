#pragma once
// The window-state store: keeps each window's size, position and state in a table,
// restores a window from it when the window is created, keeps it current while the
// window moves, resizes and closes, and writes it to a JSON file at a normal exit.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/error.hpp"
#include "umbra/plugin.hpp"
#include "umbra/window.hpp"

namespace umbra::window_state {

inline constexpr std::string_view kPluginName = "window-state";
inline constexpr std::string_view kDefaultFilename = ".window-state.json";

// The state kinds the store tracks, as bits of a 32-bit set.
enum class StateKind : std::uint32_t {
  Size = 1,         // width, height
  Position = 2,     // x, y, prev_x, prev_y
  Maximized = 4,    // maximized
  Visible = 8,      // visible
  Decorations = 16, // decorated
  Fullscreen = 32,  // fullscreen
};

struct StateKindFlags {
  std::uint32_t bits = 63;  // every kind
  static constexpr StateKindFlags all() { return {63}; }
  constexpr bool has(StateKind kind) const { return (bits & static_cast<std::uint32_t>(kind)) != 0; }
};

// One window's record. Sizes and positions are physical pixels; the position is the
// outer top-left corner in virtual-screen coordinates.
struct WindowSnapshot {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // x before the most recent recorded move
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const WindowSnapshot&) const = default;
};

// Records by window label.
using StateMap = std::map<std::string, WindowSnapshot, std::less<>>;

// Reads a state file's text. The whole text must be accepted: one object whose members
// are records, each an object with the ten field names exactly once (other names are
// skipped) or an array of exactly ten values in field order. Anything else is an error.
Result<StateMap> parse_state_file(std::string_view text);
// The file's text: pretty JSON with two-space indents, "{}" for an empty table, no
// line break after the last brace.
std::string format_state_file(const StateMap& states);

// Whether the corner (px, py) lies on the monitor; its right and bottom edges do not count.
bool corner_on_monitor(std::int64_t px, std::int64_t py, const Monitor& monitor);
// Whether any corner of the record's rectangle lies on any of the monitors.
bool rectangle_on_monitors(const WindowSnapshot& record, const std::vector<Monitor>& monitors);
// `size`, each side cut to the extent of the rectangle that holds all the monitors. A
// record may ask for up to 4294967295 pixels a side: a window of tens of thousands of
// pixels a side costs the browser gigabytes, and no player can make one. Unchanged when
// no monitor is known.
PhysicalSize fit_to_monitors(PhysicalSize size, const std::vector<Monitor>& monitors);

// The state table and the restoring guard. Every hook runs on the UI thread; the table
// is still locked for each lookup or change.
class StateStore {
 public:
  using Clock = std::chrono::steady_clock;
  // After a restore the window manager answers the shell's own requests (the window's first
  // size and place, the saved ones, a maximize) with moves and resizes of its own, some of
  // them well after the restore has returned. They are not the player's and are not
  // recorded: the window counts as settling until it shows the geometry asked for, or until
  // its events have paused this long.
  static constexpr Clock::duration kSettleQuiet = std::chrono::milliseconds(1500);

  explicit StateStore(StateKindFlags flags = StateKindFlags::all(),
                      std::function<Clock::time_point()> clock = Clock::now)
      : flags_(flags), clock_(std::move(clock)) {}

  // Replaces the table (the file's contents at start-up).
  void load(StateMap states);
  StateMap snapshot() const;
  std::optional<WindowSnapshot> find(std::string_view label) const;

  // Applies the window's saved record, or records the live window when there is none.
  // Moves and resizes reported while this runs are not recorded.
  void restore(Window& window);
  // Keeps the window's record current: moves, resizes and close requests.
  void on_event(Window& window, const WindowEvent& event);
  // Refreshes the window's record from the live window. A failing query ends it; the
  // fields set before it keep their new values.
  Result<void> update_from(Window& window);

 private:
  // What a restore asked of a window, until the window shows it.
  struct Settling {
    std::optional<PhysicalPosition> position;
    std::optional<PhysicalSize> size;
    bool maximized = false;
    std::optional<Clock::time_point> last_event;
  };

  Result<void> apply(Window& window, const WindowSnapshot& record, Settling& asked);
  WindowSnapshot record_from(Window& window) const;
  // Whether a move or resize of the window now is still an answer to the restore.
  bool settling(Window& window);

  StateKindFlags flags_;
  std::function<Clock::time_point()> clock_;
  mutable std::mutex table_lock_;
  StateMap table_;
  std::map<std::string, Settling, std::less<>> settling_;  // by label
  std::atomic<int> restoring_{0};  // the restoring guard: restores under way
};

// Reads the file into a table; a missing, unreadable or unacceptable file gives an error.
Result<StateMap> read_state_file(const std::filesystem::path& file);
// Writes the table to the file: creates the folder with its parents, writes a
// temporary file beside the target and renames it over the target, so that a failed
// write leaves the old contents in place.
Result<void> write_state_file(const std::filesystem::path& file, const StateMap& states);

struct Settings {
  std::string filename = std::string(kDefaultFilename);
  StateKindFlags flags = StateKindFlags::all();
  std::vector<std::string> denylist;            // windows never tracked
  std::vector<std::string> skip_initial_state;  // windows tracked but never restored
  // The folder of the file; the platform's roaming data folder joined with the
  // application identifier when unset.
  std::function<Result<std::filesystem::path>()> folder;
};

std::unique_ptr<Plugin> init(Settings settings = {});

}  // namespace umbra::window_state

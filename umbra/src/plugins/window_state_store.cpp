// The state table: restoring a window from its record and keeping the record current.
#include <atomic>
#include <cstdint>

#include "umbra/plugins/window_state.hpp"

namespace umbra::window_state {
namespace {

// Marks a restore in progress for as long as it lives. The move and resize handlers
// only look at the mark (a try, never a wait), so that the moves and resizes reported
// while it runs are not recorded; those reported after it are the settling's business.
class RestoringGuard {
 public:
  explicit RestoringGuard(std::atomic<int>& depth) : depth_(depth) { ++depth_; }
  ~RestoringGuard() { --depth_; }
  RestoringGuard(const RestoringGuard&) = delete;
  RestoringGuard& operator=(const RestoringGuard&) = delete;

 private:
  std::atomic<int>& depth_;
};

}  // namespace

bool corner_on_monitor(std::int64_t px, std::int64_t py, const Monitor& monitor) {
  const std::int64_t mx = monitor.position.x, my = monitor.position.y;
  return mx <= px && px < mx + monitor.size.width && my <= py && py < my + monitor.size.height;
}

bool rectangle_on_monitors(const WindowSnapshot& r, const std::vector<Monitor>& monitors) {
  const std::int64_t left = r.x, top = r.y;
  const std::int64_t right = left + r.width, bottom = top + r.height;
  for (const Monitor& monitor : monitors) {
    if (corner_on_monitor(left, top, monitor) || corner_on_monitor(right, top, monitor) ||
        corner_on_monitor(left, bottom, monitor) || corner_on_monitor(right, bottom, monitor)) {
      return true;
    }
  }
  return false;
}

void StateStore::load(StateMap states) {
  std::lock_guard lock(table_lock_);
  table_ = std::move(states);
}

StateMap StateStore::snapshot() const {
  std::lock_guard lock(table_lock_);
  return table_;
}

std::optional<WindowSnapshot> StateStore::find(std::string_view label) const {
  std::lock_guard lock(table_lock_);
  const auto found = table_.find(label);
  if (found == table_.end()) return std::nullopt;
  return found->second;
}

Result<void> StateStore::apply(Window& window, const WindowSnapshot& r, Settling& asked) {
  if (flags_.has(StateKind::Decorations)) {
    if (auto done = window.set_decorations(r.decorated); !done) return done;
  }
  if (flags_.has(StateKind::Position)) {
    auto monitors = window.available_monitors();
    if (!monitors) return std::unexpected(monitors.error());
    // A rectangle on no monitor (one that was unplugged, say) is not placed; the corner
    // test uses the saved rectangle even when the window goes back maximized.
    if (rectangle_on_monitors(r, *monitors)) {
      const PhysicalPosition target =
          r.maximized ? PhysicalPosition{r.prev_x, r.prev_y} : PhysicalPosition{r.x, r.y};
      asked.position = target;
      if (auto done = window.set_position(target); !done) return done;
    }
  }
  // A record without a size keeps the window's first size; its states still apply.
  if (flags_.has(StateKind::Size) && r.width > 0 && r.height > 0) {
    // A size larger than all the monitors together is cut to them; monitors that cannot
    // be read cut nothing.
    const auto monitors = window.available_monitors();
    const PhysicalSize size =
        fit_to_monitors({r.width, r.height}, monitors ? *monitors : std::vector<Monitor>{});
    asked.size = size;
    if (auto done = window.set_size(size); !done) return done;
  }
  if (flags_.has(StateKind::Maximized) && r.maximized) {
    // The window manager may maximize it before it shows the size and place asked for.
    asked = Settling{};
    asked.maximized = true;
    if (auto done = window.maximize(); !done) return done;
  }
  if (flags_.has(StateKind::Fullscreen)) {
    if (auto done = window.set_fullscreen(r.fullscreen); !done) return done;
  }
  if (flags_.has(StateKind::Visible) && r.visible) {
    if (auto done = window.show(); !done) return done;
    if (auto done = window.set_focus(); !done) return done;
  }
  return {};
}

WindowSnapshot StateStore::record_from(Window& window) const {
  WindowSnapshot r;
  if (flags_.has(StateKind::Size)) {
    if (auto size = window.inner_size()) {
      r.width = size->width;
      r.height = size->height;
    }
  }
  if (flags_.has(StateKind::Position)) {
    if (auto position = window.outer_position()) {
      r.x = position->x;
      r.y = position->y;
    }
  }
  if (flags_.has(StateKind::Maximized)) r.maximized = window.is_maximized().value_or(false);
  if (flags_.has(StateKind::Visible)) r.visible = window.is_visible().value_or(true);
  if (flags_.has(StateKind::Decorations)) r.decorated = window.is_decorated().value_or(true);
  if (flags_.has(StateKind::Fullscreen)) r.fullscreen = window.is_fullscreen().value_or(false);
  return r;
}

void StateStore::restore(Window& window) {
  const std::string& label = window.label();
  {
    RestoringGuard guard(restoring_);
    const std::optional<WindowSnapshot> saved = find(label);
    Settling asked;
    if (saved && *saved != WindowSnapshot{}) {
      // The first step that fails ends the restore; the window keeps what was applied.
      (void)apply(window, *saved, asked);
    } else {
      // No record, or one that carries nothing: the live window becomes the record.
      const WindowSnapshot live = record_from(window);
      {
        std::lock_guard lock(table_lock_);
        table_.insert_or_assign(label, live);
      }
      if (flags_.has(StateKind::Visible)) {
        if (window.show()) (void)window.set_focus();
      }
    }
    std::lock_guard lock(table_lock_);
    settling_.insert_or_assign(label, asked);
  }
  std::lock_guard lock(table_lock_);
  table_.try_emplace(label, WindowSnapshot{});
}

bool StateStore::settling(Window& window) {
  std::lock_guard lock(table_lock_);
  const auto found = settling_.find(window.label());
  if (found == settling_.end()) return false;
  Settling& s = found->second;
  const Clock::time_point now = clock_();
  // A pause after the window's first events: what comes now is the player's.
  if (s.last_event && now - *s.last_event >= kSettleQuiet) {
    settling_.erase(found);
    return false;
  }
  s.last_event = now;
  const auto at = [&](PhysicalPosition want) {
    const auto p = window.outer_position();
    return p && p->x == want.x && p->y == want.y;
  };
  const auto sized = [&](PhysicalSize want) {
    const auto z = window.inner_size();
    return z && z->width == want.width && z->height == want.height;
  };
  const bool shown = (!s.position || at(*s.position)) && (!s.size || sized(*s.size)) &&
                     (!s.maximized || window.is_maximized().value_or(false));
  // The window shows what was asked: this event is still the answer, the next ones are not.
  if (shown) settling_.erase(found);
  return true;
}

void StateStore::on_event(Window& window, const WindowEvent& event) {
  switch (event.kind) {
    case WindowEvent::Kind::Moved: {
      if (!flags_.has(StateKind::Position) || restoring_.load() != 0) return;
      if (settling(window)) return;
      if (window.is_minimized().value_or(false)) return;
      std::lock_guard lock(table_lock_);
      const auto found = table_.find(window.label());
      if (found == table_.end()) return;
      WindowSnapshot& r = found->second;
      // Reported again where it already is: no move, and the place before it stays.
      if (r.x == event.position.x && r.y == event.position.y) return;
      r.prev_x = r.x;
      r.prev_y = r.y;
      r.x = event.position.x;
      r.y = event.position.y;
      return;
    }
    case WindowEvent::Kind::Resized: {
      if (!flags_.has(StateKind::Size) || restoring_.load() != 0) return;
      if (settling(window)) return;
      if (window.is_minimized().value_or(false) || window.is_maximized().value_or(false)) return;
      std::lock_guard lock(table_lock_);
      const auto found = table_.find(window.label());
      if (found == table_.end()) return;
      found->second.width = event.size.width;
      found->second.height = event.size.height;
      return;
    }
    case WindowEvent::Kind::CloseRequested:
      (void)update_from(window);
      return;
    default:
      return;
  }
}

Result<void> StateStore::update_from(Window& window) {
  std::lock_guard lock(table_lock_);
  const auto found = table_.find(window.label());
  if (found == table_.end()) return {};
  WindowSnapshot& r = found->second;
  const bool size = flags_.has(StateKind::Size), position = flags_.has(StateKind::Position);
  bool maximized = false, minimized = false;
  if (size || position || flags_.has(StateKind::Maximized)) {
    auto answer = window.is_maximized();
    if (!answer) return std::unexpected(answer.error());
    maximized = *answer;
  }
  if (size || position) {
    auto answer = window.is_minimized();
    if (!answer) return std::unexpected(answer.error());
    minimized = *answer;
  }
  if (flags_.has(StateKind::Maximized)) r.maximized = maximized;
  if (flags_.has(StateKind::Fullscreen)) {
    auto answer = window.is_fullscreen();
    if (!answer) return std::unexpected(answer.error());
    r.fullscreen = *answer;
  }
  if (flags_.has(StateKind::Decorations)) {
    auto answer = window.is_decorated();
    if (!answer) return std::unexpected(answer.error());
    r.decorated = *answer;
  }
  if (flags_.has(StateKind::Visible)) {
    auto answer = window.is_visible();
    if (!answer) return std::unexpected(answer.error());
    r.visible = *answer;
  }
  // A maximized or minimized window keeps the size and place it had before.
  if (maximized || minimized) return {};
  if (size) {
    auto answer = window.inner_size();
    if (!answer) return std::unexpected(answer.error());
    if (answer->width > 0 && answer->height > 0) {
      r.width = answer->width;
      r.height = answer->height;
    }
  }
  if (position) {
    auto answer = window.outer_position();
    if (!answer) return std::unexpected(answer.error());
    r.x = answer->x;
    r.y = answer->y;
  }
  return {};
}

}  // namespace umbra::window_state

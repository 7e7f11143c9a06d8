#pragma once
// The application: builder, running application and handle.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "umbra/context.hpp"
#include "umbra/error.hpp"
#include "umbra/local_origin.hpp"
#include "umbra/plugin.hpp"
#include "umbra/window.hpp"

namespace umbra {

class App;
class AppHandle;
struct CommandCall;  // see command.hpp

// Answers true when it took the call (and has answered it), false to decline.
using CommandDispatcher = std::function<bool(CommandCall&)>;
using SetupHook = std::function<Result<void>(App&)>;

struct AppState;  // the shell's own
class Platform;  // the shell's own

// A copyable handle to the running application; used on the UI thread.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppState> state) : state_(std::move(state)) {}
  Window* get_window(std::string_view label) const;
  const AppContext& context() const;
  Plugin* plugin(std::string_view name) const;
  // The origin the running backend serves the shell's own pages from.
  LocalOrigin local_origin() const;
  // Ends the event loop with `code` once the current event is done.
  void exit(int code) const;

  // A handle that does not keep the application alive.
  class Weak {
   public:
    // A handle while the application still exists.
    std::optional<AppHandle> lock() const;

   private:
    friend class AppHandle;
    explicit Weak(std::weak_ptr<AppState> state) : state_(std::move(state)) {}
    std::weak_ptr<AppState> state_;
  };
  Weak weak() const { return Weak(state_); }

 private:
  friend const std::shared_ptr<AppState>& state_of(const AppHandle& app);
  std::shared_ptr<AppState> state_;
};

class App {
 public:
  explicit App(std::shared_ptr<AppState> state);
  App(App&&) noexcept;
  ~App();
  AppHandle handle() const;
  // Runs the event loop: the setup hook on its first turn; returns the loop's exit
  // code once the last window is gone and the plugins' exit hooks have run.
  int run();

 private:
  std::shared_ptr<AppState> state_;
};

class Builder {
 public:
  // Default dispatcher (knows no command) and default setup hook (does nothing); draws
  // the run's call key from the system's random source.
  Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;
  ~Builder();
  // Each setter chains on a named builder and on a temporary one alike, so that both
  // `builder.plugin(a).setup(b)` and `auto builder = Builder{}.plugin(a).setup(b);` work.
  Builder& plugin(std::unique_ptr<Plugin> plugin) &;
  Builder& invoke_handler(CommandDispatcher dispatcher) &;
  Builder& setup(SetupHook hook) &;
  Builder&& plugin(std::unique_ptr<Plugin> plugin) && { return std::move(this->plugin(std::move(plugin))); }
  Builder&& invoke_handler(CommandDispatcher dispatcher) && {
    return std::move(this->invoke_handler(std::move(dispatcher)));
  }
  Builder&& setup(SetupHook hook) && { return std::move(this->setup(std::move(hook))); }
  // Takes the context over, creates the event loop on this thread, initialises the
  // plugins in the order added.
  Result<App> build(AppContext context) &&;

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandDispatcher dispatcher_;
  SetupHook setup_;
  std::unique_ptr<Platform> platform_;  // the application's, made with the builder
  Result<std::string> call_key_;         // an error when none could be drawn: build() fails
};

}  // namespace umbra

#pragma once
// The platform seam: everything the portable core needs from the system, as the one
// interface that a backend implements (umbra/src/linux/, umbra/src/win32/). The core
// knows no backend, and nothing reaches into a backend past this interface. Each backend
// folder defines make_platform(); that is the only choice made when the program is linked.
//
// A backend calls back into the core only through core/app_state.hpp (the window events,
// the navigation check and the end of a window).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "umbra/context.hpp"
#include "umbra/error.hpp"
#include "umbra/local_origin.hpp"
#include "umbra/window.hpp"

namespace umbra {

struct AppState;
class AppHandle;

namespace single_instance {
class Platform;
}

// The user's folders for application data. The application's own folder inside one of
// them is made by app_folder() (core/app_names.hpp), from the identifier.
enum class UserFolder {
  Roaming,    // follows the user from machine to machine: the window-state file
  LocalData,  // stays on this machine: the browser profile
  Cache,      // may be thrown away: the browser's caches
};

// A running thread of the platform's.
class PlatformThread {
 public:
  virtual ~PlatformThread() = default;
  // Waits until the body has returned; later calls return at once.
  virtual void join() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // ---- the event loop and the windows, of one application ----
  // Creates the event loop on the calling thread (the UI thread from then on).
  virtual Result<void> start() = 0;
  // Runs the loop; `first_turn` runs once, as the first thing the loop does. Returns
  // after quit(); a first turn that has not run by then never runs.
  virtual void run(std::function<void()> first_turn) = 0;
  // Makes run() return once the current event is done; before run(), makes it return
  // at once.
  virtual void quit() = 0;
  // Creates a window and its browser, shown, navigating to its page. The windows also
  // carry the display settings: the monitor a window is on and its refresh rate
  // (Window::current_monitor, Window::available_monitors).
  virtual Result<std::unique_ptr<Window>> create_window(const std::shared_ptr<AppState>& state,
                                                        const WindowBuilder::Settings& settings) = 0;
  // The origin the windows' browsers are served the shell's own pages from; an empty
  // origin (a platform that serves none) holds no page.
  virtual LocalOrigin local_origin() const = 0;

  // ---- the call key's randomness ----
  // Fills `bytes` from the system's cryptographic random source; an error, and no bytes
  // made up, when the source fails.
  virtual Result<void> fill_random(std::span<std::uint8_t> bytes) = 0;

  // ---- the single-instance platform ----
  // The lock, the message endpoint and the process facts of the single-instance hand-over.
  virtual std::unique_ptr<single_instance::Platform> single_instance() = 0;

  // ---- the app folders ----
  // The user's folder of that kind (not the application's own folder inside it).
  virtual Result<std::filesystem::path> user_folder(UserFolder which) const = 0;

  // ---- threads ----
  // Starts `body` on a new thread with exactly `stack_size` bytes of stack, under `name`
  // (cut to what the system keeps).
  virtual Result<std::unique_ptr<PlatformThread>> start_thread(std::string name,
                                                               std::size_t stack_size,
                                                               std::function<void()> body) = 0;

  // ---- the fatal exit ----
  // Writes `report` to standard error as it stands (no buffering left behind, no line
  // ends changed), then ends the process at once through the system's fail-fast service:
  // no unwinding, no clean-up.
  [[noreturn]] virtual void fatal_exit(std::string_view report) = 0;

  // ---- the opener ----
  // Opens `url` with the user's default handler.
  virtual Result<void> open_uri(std::string_view url) = 0;

  // ---- the icon loader ----
  // Decodes one PNG image of the program's own icons to straight RGBA (see umbra/png.hpp).
  virtual Result<IconImage> decode_png(std::span<const std::uint8_t> bytes) = 0;
  // The executable's own icon group `resource_id` at the system's icon size (see
  // umbra/resource_icon.hpp); an error where programs carry no icon resources.
  virtual Result<IconImage> load_resource_icon(std::uint16_t resource_id,
                                               std::int32_t fallback_side) = 0;

  // ---- files that must survive a power cut (see core/durable_files.hpp) ----
  virtual Result<void> write_file_flushed(const std::filesystem::path& file,
                                          std::string_view contents) = 0;
  virtual Result<void> flush_folder(const std::filesystem::path& folder) = 0;
};

// This backend's platform: defined once in each backend folder.
std::unique_ptr<Platform> make_platform();

// The platform of this process for what is used outside any one application: threads,
// the fatal exit, PNG decoding and durable files. Made by make_platform() on first use.
Platform& process_platform();

// The platform of the application `app` names; nullptr for a handle of no application.
Platform* platform_of(const AppHandle& app);

}  // namespace umbra

// The Linux platform: the event loop, the windows' web context, the kernel's random
// source, the XDG folders, the default handler and the fail-fast exit; the rest is handed
// to the files that do it.
#include "linux/linux_platform.hpp"

#include <gio/gio.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "linux/durable_files_posix.hpp"
#include "linux/png_decoder.hpp"
#include "linux/posix_thread.hpp"
#include "linux/single_instance_unix.hpp"
#include "plugins/single_instance.hpp"
#include "umbra/names.hpp"

namespace umbra {

// Nothing is opened here: the display, the main loop and the web context only come with start()
// and the first window.
std::unique_ptr<Platform> make_platform() { return std::make_unique<gtk::LinuxPlatform>(); }

namespace gtk {

// gtk_init_check reports a missing or unreachable display as false instead of ending the process,
// so the failure reaches the caller as an error.
Result<void> LinuxPlatform::start() {
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  // A second start() keeps the loop it already has.
  if (!loop_) loop_ = std::make_unique<MainLoop>();
  // A quit() that came before start() set quit_early_; passing it on to the new loop makes its
  // run() return at once, without running the first turn.
  if (quit_early_) loop_->quit();
  return {};
}

void LinuxPlatform::run(std::function<void()> first_turn) {
  // Without start() there is no loop: run() returns at once and first_turn is dropped unrun.
  if (loop_) loop_->run(std::move(first_turn));
}

void LinuxPlatform::quit() {
  if (loop_) {
    loop_->quit();
  } else {
    quit_early_ = true;
  }
}

// Made once, by the first window, from that window's state; later windows share it. A failure
// leaves context_ empty, so the next window tries again.
Result<WebKitWebContext*> LinuxPlatform::web_context(const std::shared_ptr<AppState>& state) {
  if (!context_) {
    auto made = make_web_context(state);
    if (!made) return std::unexpected(made.error());
    context_ = std::move(*made);
  }
  return context_.get();
}

// A window is only made once the shared web context exists; its error is passed on as is.
Result<std::unique_ptr<Window>> LinuxPlatform::create_window(const std::shared_ptr<AppState>& state,
                                                             const WindowBuilder::Settings& settings) {
  auto context = web_context(state);
  if (!context) return std::unexpected(context.error());
  return make_webview_window(state, *context, settings);
}

LocalOrigin LinuxPlatform::local_origin() const {
  // The page scheme's handler answers this origin only (web_context.cpp).
  return LocalOrigin{std::string(kScheme), std::string(kLocalOriginHost), std::nullopt};
}

// A short read is continued, an interrupted one retried.
Result<void> LinuxPlatform::fill_random(std::span<std::uint8_t> bytes) {
  // With flags 0, getrandom waits until the kernel's pool is ready. For a 64-byte span that gets
  // 40 bytes, the next turn asks for the remaining 24 at offset 40.
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(g_strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

// Each call makes a new single-instance platform; nothing is kept here.
std::unique_ptr<single_instance::Platform> LinuxPlatform::single_instance() {
  return make_single_instance_platform();
}

Result<std::filesystem::path> LinuxPlatform::user_folder(UserFolder which) const {
  // $XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME, or their defaults under the home folder.
  const char* folder = nullptr;
  switch (which) {
    case UserFolder::Roaming: folder = g_get_user_config_dir(); break;
    case UserFolder::LocalData: folder = g_get_user_data_dir(); break;
    case UserFolder::Cache: folder = g_get_user_cache_dir(); break;
  }
  // An empty path is treated as not known too, so callers never get a relative, empty folder.
  if (!folder || !*folder) return fail("the user's folder for application data is not known");
  return std::filesystem::path(folder);
}

Result<std::unique_ptr<PlatformThread>> LinuxPlatform::start_thread(std::string name,
                                                                    std::size_t stack_size,
                                                                    std::function<void()> body) {
  return start_posix_thread(std::move(name), stack_size, std::move(body));
}

void LinuxPlatform::fatal_exit(std::string_view report) {
  // The report goes out with one write and a flush before abort(), which runs no destructors or
  // exit handlers and would lose anything still buffered.
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

Result<void> LinuxPlatform::open_uri(std::string_view url) {
  const std::string text(url);
  GErrorPtr error;
  // No launch context is given, so the default handler starts without one.
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, error.out())) {
    return fail(error.message());
  }
  return {};
}

Result<IconImage> LinuxPlatform::decode_png(std::span<const std::uint8_t> bytes) {
  return decode_png_pixbuf(bytes);
}

// Programs here carry no resources: the default icon is compiled in as an icon group.
Result<IconImage> LinuxPlatform::load_resource_icon(std::uint16_t, std::int32_t) {
  // Both the resource id and the side are ignored; every call fails.
  return fail("programs on this platform carry no icon resources");
}

Result<void> LinuxPlatform::write_file_flushed(const std::filesystem::path& file,
                                               std::string_view contents) {
  return posix_write_file_flushed(file, contents);
}

Result<void> LinuxPlatform::flush_folder(const std::filesystem::path& folder) {
  return posix_flush_folder(folder);
}

}  // namespace gtk
}  // namespace umbra

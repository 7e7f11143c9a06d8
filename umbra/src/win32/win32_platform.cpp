// The Windows platform: each service handed to the Win32 piece that does it.
#include "win32/win32_platform.hpp"

#include "plugins/single_instance.hpp"
#include "win32/app_folders.hpp"
#include "win32/call_key_random.hpp"
#include "win32/durable_files.hpp"
#include "win32/fatal.hpp"
#include "win32/opener_shell.hpp"
#include "win32/png_decoder_wic.hpp"
#include "win32/resource_icon.hpp"
#include "win32/single_instance_win32.hpp"
#include "win32/thread.hpp"

namespace umbra {

std::unique_ptr<Platform> make_platform() { return std::make_unique<win32::Win32Platform>(); }

namespace win32 {

Result<void> Win32Platform::start() { return fail("the Windows backend cannot run windows yet"); }

void Win32Platform::run(std::function<void()>) {}

void Win32Platform::quit() {}

Result<std::unique_ptr<Window>> Win32Platform::create_window(const std::shared_ptr<AppState>&,
                                                             const WindowBuilder::Settings&) {
  return fail("the Windows backend cannot run windows yet");
}

// No page of the shell's own is served here yet.
LocalOrigin Win32Platform::local_origin() const { return {}; }

Result<void> Win32Platform::fill_random(std::span<std::uint8_t> bytes) {
  return win32::fill_random(bytes);
}

std::unique_ptr<single_instance::Platform> Win32Platform::single_instance() {
  return make_single_instance_platform();
}

Result<std::filesystem::path> Win32Platform::user_folder(UserFolder which) const {
  switch (which) {
    case UserFolder::Roaming: return roaming_data_folder();
    // The browser keeps its caches inside its profile, in the local folder.
    case UserFolder::LocalData:
    case UserFolder::Cache: return local_data_folder();
  }
  return fail("no such user folder");
}

Result<std::unique_ptr<PlatformThread>> Win32Platform::start_thread(std::string name,
                                                                    std::size_t stack_size,
                                                                    std::function<void()> body) {
  return win32::start_thread(std::move(name), stack_size, std::move(body));
}

void Win32Platform::fatal_exit(std::string_view report) { win32::fatal_exit(report); }

Result<void> Win32Platform::open_uri(std::string_view url) { return open_with_default_handler(url); }

Result<IconImage> Win32Platform::decode_png(std::span<const std::uint8_t> bytes) {
  return decode_png_wic(bytes);
}

Result<IconImage> Win32Platform::load_resource_icon(std::uint16_t resource_id,
                                                   std::int32_t fallback_side) {
  return load_executable_icon(resource_id, fallback_side);
}

Result<void> Win32Platform::write_file_flushed(const std::filesystem::path& file,
                                               std::string_view contents) {
  return win32::write_file_flushed(file, contents);
}

Result<void> Win32Platform::flush_folder(const std::filesystem::path& folder) {
  return win32::flush_folder(folder);
}

}  // namespace win32
}  // namespace umbra

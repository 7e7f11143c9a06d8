#pragma once
// The Windows platform. It has no event loop and no windows yet: an application built on
// it fails to start, and says so. Everything else is the Win32 pieces of this folder.
#include "core/platform.hpp"

namespace umbra::win32 {

class Win32Platform final : public Platform {
 public:
  Result<void> start() override;
  void run(std::function<void()> first_turn) override;
  void quit() override;
  Result<std::unique_ptr<Window>> create_window(const std::shared_ptr<AppState>& state,
                                                const WindowBuilder::Settings& settings) override;
  LocalOrigin local_origin() const override;
  Result<void> fill_random(std::span<std::uint8_t> bytes) override;
  std::unique_ptr<single_instance::Platform> single_instance() override;
  Result<std::filesystem::path> user_folder(UserFolder which) const override;
  Result<std::unique_ptr<PlatformThread>> start_thread(std::string name, std::size_t stack_size,
                                                       std::function<void()> body) override;
  [[noreturn]] void fatal_exit(std::string_view report) override;
  Result<void> open_uri(std::string_view url) override;
  Result<IconImage> decode_png(std::span<const std::uint8_t> bytes) override;
  Result<IconImage> load_resource_icon(std::uint16_t resource_id,
                                       std::int32_t fallback_side) override;
  Result<void> write_file_flushed(const std::filesystem::path& file,
                                  std::string_view contents) override;
  Result<void> flush_folder(const std::filesystem::path& folder) override;
};

}  // namespace umbra::win32

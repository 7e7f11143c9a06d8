#pragma once
// A platform with no system behind it, for unit tests: the event loop runs the first turn
// and returns, windows are FakeWindows, the opener records what it was given, and every
// other service answers an error. Tests override what they watch.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "core/platform.hpp"
#include "fake_window.hpp"
#include "plugins/single_instance.hpp"

namespace zintu_test {

class FakePlatform : public umbra::Platform {
 public:
  umbra::Result<void> start() override { return {}; }
  void run(std::function<void()> first_turn) override { first_turn(); }
  void quit() override {}
  umbra::Result<std::unique_ptr<umbra::Window>> create_window(
      const std::shared_ptr<umbra::AppState>&, const umbra::WindowBuilder::Settings& settings) override {
    return std::make_unique<FakeWindow>(settings.label);
  }
  umbra::LocalOrigin local_origin() const override { return {}; }
  umbra::Result<void> fill_random(std::span<std::uint8_t>) override {
    return umbra::fail("no random source here");
  }
  std::unique_ptr<umbra::single_instance::Platform> single_instance() override { return nullptr; }
  umbra::Result<std::filesystem::path> user_folder(umbra::UserFolder) const override {
    return umbra::fail("no user folders here");
  }
  umbra::Result<std::unique_ptr<umbra::PlatformThread>> start_thread(std::string, std::size_t,
                                                                     std::function<void()>) override {
    return umbra::fail("no threads here");
  }
  [[noreturn]] void fatal_exit(std::string_view) override { std::abort(); }
  umbra::Result<void> open_uri(std::string_view url) override {
    opened.emplace_back(url);
    return {};
  }
  umbra::Result<umbra::IconImage> decode_png(std::span<const std::uint8_t>) override {
    return umbra::fail("no PNG decoder here");
  }
  umbra::Result<umbra::IconImage> load_resource_icon(std::uint16_t, std::int32_t) override {
    return umbra::fail("no icon resources here");
  }
  umbra::Result<void> write_file_flushed(const std::filesystem::path&, std::string_view) override {
    return umbra::fail("no files here");
  }
  umbra::Result<void> flush_folder(const std::filesystem::path&) override {
    return umbra::fail("no files here");
  }

  std::vector<std::string> opened;  // what open_uri was given, in order
};

}  // namespace zintu_test

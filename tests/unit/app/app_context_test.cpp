// The application context as start-up hands it to the shell.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "context/app_context.hpp"
#include "context/constants.hpp"
#include "context/embedded_assets.hpp"
#include "src/lib/start_up.hpp"

namespace {

// ZINTU_SOURCE_DIR is supplied at build time. The whole file is read as raw bytes; EXPECT instead
// of ASSERT because the helper returns a value, so a missing file yields an empty vector and the
// caller's comparisons fail.
std::vector<std::uint8_t> read_source_file(const std::string& relative) {
  std::ifstream in(std::string(ZINTU_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in.good()) << relative;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The context is built once per suite and only read through a const reference, so no test can
// change what the others see.
class AppContextTest : public ::testing::Test {
 protected:
  // One record for the whole suite, built as start-up builds it.
  static void SetUpTestSuite() {
    // Built exactly as start-up builds it, from the embedded assets.
    context_ =
        std::make_unique<umbra::AppContext>(zintu::build_app_context(zintu::embedded_assets()));
  }
  // Releases the record once the last test of the suite has run.
  static void TearDownTestSuite() { context_.reset(); }
  static const umbra::AppContext& context() { return *context_; }

 private:
  static inline std::unique_ptr<umbra::AppContext> context_;
};

TEST_F(AppContextTest, ConfigurationHoldsTheClientsValues) {
  const umbra::ClientConfig& config = context().config;
  EXPECT_EQ(config.product_name, "Zintu");
  EXPECT_EQ(config.version, "2.0.0");
  EXPECT_EQ(config.identifier, "gg.zintu.client");
  EXPECT_EQ(config.frontend_folder, std::filesystem::path("../web"));
  EXPECT_EQ(config.bundle_icon_paths,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.ico"}));
  EXPECT_TRUE(config.declared_windows.empty());
  EXPECT_FALSE(config.content_security_policy.has_value());
  EXPECT_FALSE(config.development_content_security_policy.has_value());
  EXPECT_FALSE(config.response_headers.has_value());
  EXPECT_FALSE(config.freeze_prototypes);
  EXPECT_FALSE(config.with_global_api);
  EXPECT_TRUE(config.plugin_configs.empty());
  using Mode = umbra::RuntimeInstallMode;
  // The install mode is a variant; get_if gives null for any other alternative, which the next
  // assertion reports.
  const auto* mode = std::get_if<Mode::DownloadBootstrapper>(&config.runtime_install_mode.mode);
  ASSERT_NE(mode, nullptr);
  EXPECT_TRUE(mode->silent);
}

TEST_F(AppContextTest, ProductMatchesTheConfigurationInSeparateCopies) {
  const umbra::ProductInfo& product = context().product;
  EXPECT_EQ(product.name, *context().config.product_name);
  // Distinct data pointers show the product name is its own copy, not a view into the
  // configuration.
  EXPECT_NE(product.name.data(), context().config.product_name->data());
  EXPECT_EQ(product.version.major, 2u);
  EXPECT_EQ(product.version.minor, 0u);
  EXPECT_EQ(product.version.patch, 0u);
  EXPECT_TRUE(product.version.pre.empty());
  EXPECT_TRUE(product.version.build.empty());
  // to_string rebuilds the text from its parts, so this checks the parse round-trips to the
  // configured version.
  EXPECT_EQ(product.version.to_string(), *context().config.version);
  EXPECT_EQ(product.description,
            "Zintu desktop client: the live game (zintu.gg) in its own window, uncapped FPS");
  EXPECT_EQ(product.package_name, "zintu-client");
  EXPECT_TRUE(product.authors.empty());
}

TEST_F(AppContextTest, LeavesTheOptionalPartsAbsent) {
  EXPECT_FALSE(context().app_icon.has_value());
  EXPECT_FALSE(context().global_api_scripts.has_value());
  EXPECT_TRUE(context().scope_caches.command.empty());
  EXPECT_TRUE(context().scope_caches.global.values().empty());
}

TEST_F(AppContextTest, CarriesTheManifestsAndTheGrant) {
  const auto& manifests = context().manifests;
  ASSERT_EQ(manifests.size(), 13u);
  // Map order puts "__app-acl__" first and "window-state" last, as in the manifests test.
  EXPECT_EQ(manifests.begin()->first, "__app-acl__");
  EXPECT_EQ(manifests.rbegin()->first, "window-state");

  const umbra::CapabilityGrant& grant = context().grant;
  EXPECT_EQ(grant.allowed.size(), 96u);
  // The main capability has no deny entries and no scopes, so only allowed is filled.
  EXPECT_TRUE(grant.denied.empty());
  EXPECT_TRUE(grant.command_scopes.empty());
  EXPECT_TRUE(grant.global_scopes.empty());
  EXPECT_TRUE(grant.app_manifest_present);
  // The program's own commands are keyed by their bare names: the first three sort
  // before every "plugin:" key, toggle_fullscreen after all of them.
  ASSERT_FALSE(grant.allowed.empty());
  EXPECT_EQ(grant.allowed.begin()->first, "client_info");
  EXPECT_EQ(std::next(grant.allowed.begin())->first, "display_hz");
  EXPECT_EQ(std::next(grant.allowed.begin(), 2)->first, "open_external");
  EXPECT_EQ(grant.allowed.rbegin()->first, "toggle_fullscreen");
  for (const auto& [key, grants] : grant.allowed) {
    SCOPED_TRACE(key);
    ASSERT_EQ(grants.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<umbra::GrantOrigin::Local>(grants[0].origin.kind));
    const auto* bare = std::get_if<umbra::GrantOrigin::Remote>(&grants[1].origin.kind);
    const auto* www = std::get_if<umbra::GrantOrigin::Remote>(&grants[2].origin.kind);
    ASSERT_TRUE(bare && www);
    EXPECT_EQ(bare->pattern_text, "https://zintu.gg/*");
    EXPECT_EQ(www->pattern_text, "https://www.zintu.gg/*");
    EXPECT_TRUE(bare->pattern && www->pattern);
    for (const auto& g : grants) {
      ASSERT_EQ(g.window_patterns.size(), 1u);
      EXPECT_EQ(g.window_patterns[0].text(), "main");
      EXPECT_FALSE(g.scope_id.has_value());
    }
  }
}

TEST_F(AppContextTest, EmbedsTheStartPageFilesCompressedInTableOrder) {
  // iterate() yields files in table order, with the bytes as stored, not decompressed.
  const auto files = context().assets.iterate();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, "/icon.png");
  EXPECT_EQ(files[1].path, "/index.html");
  const std::pair<const char*, const char*> entries[] = {{"/icon.png", "web/icon.png"},
                                                         {"/index.html", "web/index.html"}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(entries[i].first);
    const auto source = read_source_file(entries[i].second);
    // Stored compressed, and every lookup gives the file's bytes back unchanged.
    EXPECT_LT(files[i].bytes.size(), source.size());
    // Two lookups of the same file must both give the original bytes, so a lookup does not alter
    // the stored copy.
    for (int round = 0; round < 2; ++round) {
      const auto bytes = context().assets.get(entries[i].first);
      ASSERT_TRUE(bytes.has_value());
      EXPECT_EQ(*bytes, source);
    }
  }
}

TEST(ContextThread, HandsBackTheCompleteRecord) {
  // The record built on another thread must arrive with every part filled in.
  const umbra::AppContext context = zintu::build_context_on_thread(zintu::embedded_assets());
  EXPECT_EQ(context.config.identifier, "gg.zintu.client");
  EXPECT_EQ(context.product.version.to_string(), "2.0.0");
  EXPECT_EQ(context.manifests.size(), 13u);
  EXPECT_EQ(context.grant.allowed.size(), 96u);
  EXPECT_EQ(context.assets.iterate().size(), 2u);
}

TEST(ProductInfo, VersionMustBeASemanticVersion) {
  // Each string breaks the version form: missing or extra parts, a leading zero, an empty
  // pre-release or build, a prefix letter, surrounding spaces, and a major part one past the
  // largest 64-bit unsigned value.
  for (const char* bad : {"", "2", "2.0", "2.0.0.0", "02.0.0", "2.0.0-", "2.0.0+", "v2.0.0",
                          " 2.0.0", "2.0.0 ", "18446744073709551616.0.0"}) {
    const auto product = zintu::make_product_info(bad);
    ASSERT_FALSE(product.has_value()) << '"' << bad << '"';
    EXPECT_FALSE(product.error().message.empty()) << '"' << bad << '"';
  }
  const auto product = zintu::make_product_info("2.0.0-rc.1+build.7");
  ASSERT_TRUE(product.has_value());
  // Pre-release and build text are split at dots into their identifiers.
  EXPECT_EQ(product->version.pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(product->version.build, (std::vector<std::string>{"build", "7"}));
  EXPECT_EQ(product->version.to_string(), "2.0.0-rc.1+build.7");
}

}  // namespace

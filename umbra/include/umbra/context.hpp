#pragma once
// The application context: everything about the application that the shell needs and
// that is fixed when the program is built. Built once, moved whole into the shell.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "umbra/acl.hpp"
#include "umbra/assets.hpp"
#include "umbra/version.hpp"

namespace umbra {

// How an installer provides the embedded-browser runtime. Only FixedRuntime acts at run time.
struct RuntimeInstallMode {
  struct DownloadBootstrapper { bool silent = true; };
  struct EmbedBootstrapper { bool silent = true; };
  struct OfflineInstaller { bool silent = true; };
  struct FixedRuntime { std::filesystem::path path; };
  struct Skip {};
  std::variant<DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime, Skip> mode =
      DownloadBootstrapper{};
};

struct ClientConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  std::optional<std::filesystem::path> frontend_folder;
  std::vector<std::string> bundle_icon_paths;
  std::vector<nlohmann::json> declared_windows;
  std::optional<std::string> content_security_policy;
  std::optional<std::string> development_content_security_policy;
  std::optional<std::map<std::string, std::string>> response_headers;
  bool freeze_prototypes = false;
  bool with_global_api = false;
  std::map<std::string, nlohmann::json> plugin_configs;
  RuntimeInstallMode runtime_install_mode;
};

struct ProductInfo {
  std::string name;
  Version version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// RGBA pixels, rows from the top: width * height * 4 bytes.
struct IconImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AppContext {
  ClientConfig config;
  EmbeddedAssets assets;
  std::optional<IconImage> default_icon;
  std::optional<std::vector<std::uint8_t>> app_icon;
  ProductInfo product;
  PermissionManifests manifests;
  CapabilityGrant grant;
  ScopeCaches scope_caches;
  std::optional<std::vector<std::string>> global_api_scripts;
};

}  // namespace umbra

#include "context/app_context.hpp"

#include <string>
#include <utility>

#include "context/constants.hpp"
#include "context/default_icon.hpp"
#include "context/permissions.hpp"
#include "umbra/fatal.hpp"

namespace zintu {

umbra::ClientConfig make_client_config() {
  umbra::ClientConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);
  config.frontend_folder = std::filesystem::path(kFrontendFolder);
  config.bundle_icon_paths.assign(kBundleIconPaths.begin(), kBundleIconPaths.end());
  // No declared windows, no content-security policy of the shell's own, no extra
  // response headers, no frozen prototypes, no public page API, no plugin settings.
  config.freeze_prototypes = false;
  config.with_global_api = false;
  using Mode = umbra::RuntimeInstallMode;
  config.runtime_install_mode.mode = Mode::DownloadBootstrapper{.silent = true};
  return config;
}

umbra::Result<umbra::ProductInfo> make_product_info(std::string_view version) {
  const std::string version_text(version);  // released when the product is made
  auto parsed = umbra::Version::parse(version_text);
  if (!parsed) return std::unexpected(parsed.error());
  umbra::ProductInfo product;
  product.name = std::string(kProductName);
  product.version = std::move(*parsed);
  product.description = std::string(kDescription);
  product.package_name = std::string(kPackageName);
  return product;
}

umbra::AppContext build_app_context(umbra::EmbeddedAssets assets) {
  umbra::AppContext context;
  context.config = make_client_config();
  context.assets = assets;
  // Present or absent, never a failure: without it the window keeps the desktop's icon.
  context.default_icon = load_default_window_icon();

  auto product = make_product_info(kVersion);
  if (!product) umbra::fatal(kContextFailure, product.error().message);
  context.product = std::move(*product);

  context.manifests = build_permission_manifests();
  auto allowed = build_allowed_commands(context.manifests);
  if (!allowed) umbra::fatal(kContextFailure, allowed.error().message);

  context.grant.allowed = std::move(*allowed);
  context.grant.denied.clear();
  context.grant.command_scopes.clear();
  context.grant.global_scopes.clear();
  context.grant.app_manifest_present = true;
  context.scope_caches = {};  // no grant names a scope
  context.app_icon = std::nullopt;
  context.global_api_scripts = std::nullopt;
  return context;
}

}  // namespace zintu

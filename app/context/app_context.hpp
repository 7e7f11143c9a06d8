#pragma once
// The application context: built once at start-up, on a thread of its own, and handed
// whole to the shell.
#include <string_view>

#include "umbra/assets.hpp"
#include "umbra/context.hpp"
#include "umbra/error.hpp"

namespace zintu {

// The client's configuration values.
umbra::ClientConfig make_client_config();

// The product information, its version parsed from `version`; a text that is not a
// semantic version is the parser's error.
umbra::Result<umbra::ProductInfo> make_product_info(std::string_view version);

// Makes the whole record, field by field. Any failure (a version that does not parse, a
// permission pattern that does not compile) ends the process through the fatal path.
umbra::AppContext build_app_context(umbra::EmbeddedAssets assets);

}  // namespace zintu

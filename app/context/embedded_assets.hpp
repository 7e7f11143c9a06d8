#pragma once
// The start page and its image, compiled into the program Brotli-compressed. The table
// is generated at build time ("/icon.png" then "/index.html").
#include <span>

#include "umbra/assets.hpp"

namespace zintu {

// The compiled-in files, in table order.
std::span<const umbra::EmbeddedFile> embedded_files();

// The asset value that start-up hands to the context thread.
inline umbra::EmbeddedAssets embedded_assets() { return umbra::EmbeddedAssets(embedded_files()); }

}  // namespace zintu

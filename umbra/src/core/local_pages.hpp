#pragma once
// Serving the application's compiled-in pages under the shell's local origin: how a
// request path becomes an asset key, which keys are tried, and the content type.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/assets.hpp"

namespace umbra {

// The asset key of a request path: one trailing "/" removed, percent-decoded (bytes that
// are not UTF-8 become U+FFFD), the empty path taken as "index.html", one leading "/"
// removed, then "/" followed by the path's components joined with "/".
std::string local_asset_key(std::string_view request_path);

// The keys asked for, in order: the path, the path + ".html", the path + "/index.html",
// and finally "index.html".
std::vector<std::string> local_asset_candidates(std::string_view request_path);

// The content type of a served file: from its bytes where they tell (image signatures,
// an HTML document), otherwise from the key's extension.
std::string local_content_type(std::string_view key, std::span<const std::uint8_t> bytes);

struct LocalPage {
  std::string key;
  std::vector<std::uint8_t> bytes;
  std::string content_type;
  bool is_page = false;  // the key ends with ".html": sent unchanged, without a policy header
};

// The first candidate that the assets answer; nothing only when not even "index.html"
// is there.
std::optional<LocalPage> serve_local_page(const EmbeddedAssets& assets,
                                          std::string_view request_path);

}  // namespace umbra

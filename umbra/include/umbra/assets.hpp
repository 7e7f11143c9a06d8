#pragma once
// Compiled-in files served under the shell's local origin. The table refers to
// constant Brotli streams of the program; `get` decompresses on every call.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace umbra {

struct EmbeddedFile {
  std::string_view path;                // exact key, beginning with "/"
  std::span<const std::uint8_t> bytes;  // a Brotli stream (RFC 7932)
};

class EmbeddedAssets {
 public:
  EmbeddedAssets() = default;
  explicit EmbeddedAssets(std::span<const EmbeddedFile> files) : files_(files) {}

  void setup() const {}
  // The decompressed bytes of the file at exactly `path`, or nothing when there is
  // no such file or its stream is truncated or corrupt.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
  // Every path with its stored (compressed) bytes, in table order.
  std::span<const EmbeddedFile> iterate() const { return files_; }
  // Script and style hashes of a page: the shared ones, then the page's own. None here.
  std::vector<std::string_view> content_hashes(std::string_view) const { return {}; }

 private:
  std::span<const EmbeddedFile> files_;
};

}  // namespace umbra

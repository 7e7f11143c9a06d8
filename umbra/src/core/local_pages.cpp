// Local-page path resolution and content types.
#include "core/local_pages.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "url/basic_parser.hpp"
#include "url/utf8.hpp"

namespace umbra {
namespace {

// "/" followed by the components of `path` joined with "/": empty and "." components
// are dropped, as a path's components are.
std::string key_from_path(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // The loop runs while start is at most the size, so the last component, with no slash after it,
  // is still read. For example, "a//./b" splits into "a", "", "." and "b", and becomes the key
  // "/a/b".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key.push_back('/');
      key.append(part);
    }
    start = end + 1;
  }
  // A path with no component kept, such as "" or "./", maps to the root key.
  return key.empty() ? std::string("/") : key;
}

// The path as the asset lookup takes it, before it becomes a key.
std::string normalised_path(std::string_view request_path) {
  // Only one trailing slash is removed, before decoding, so "docs/" and "docs" give the same key.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  // "%XX" becomes the byte XX (a lone "%" stays); bytes that are not UTF-8 become U+FFFD.
  std::string path = url::to_valid_utf8(url::percent_decode(request_path));
  // An empty request path, or just "/", becomes "index.html" here.
  if (path.empty()) return "index.html";
  // Only one leading slash is stripped; key_from_path drops any further empty components.
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool is_html_space(std::uint8_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// An HTML document by its opening, as the web's content sniffing tells it: after
// optional white space, one of these tags (case-insensitive) followed by a space or ">",
// or a comment opener.
bool looks_like_html(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  // A UTF-8 byte order mark is skipped before the white space.
  if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) i = 3;
  while (i < bytes.size() && is_html_space(bytes[i])) ++i;
  const auto rest = bytes.subspan(i);
  if (starts_with_bytes(rest, "<!--")) return true;
  static constexpr std::array<std::string_view, 17> kTags = {
      "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font",
      "<table", "<a", "<style", "<title", "<b", "<body", "<br", "<p", "<meta"};
  for (std::string_view tag : kTags) {
    // The check is "<=" so that at least one byte follows the tag and can be read as its
    // terminator; a body that is exactly "<html" does not match.
    if (rest.size() <= tag.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < tag.size() && same; ++k) {
      // The tags are written in lowercase, so lowering only the page's byte makes the match
      // case-insensitive.
      same = std::tolower(rest[k]) == static_cast<unsigned char>(tag[k]);
    }
    // The byte after the tag must end it, so "<bold" does not count as "<b".
    if (same && (rest[tag.size()] == ' ' || rest[tag.size()] == '>' ||
                 is_html_space(rest[tag.size()]))) {
      return true;
    }
  }
  return false;
}

// Binary formats recognised by their signature.
std::optional<std::string_view> signature_type(std::span<const std::uint8_t> bytes) {
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts_with_bytes(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
  if (starts_with_bytes(bytes, "GIF87a") || starts_with_bytes(bytes, "GIF89a")) return "image/gif";
  // The size check keeps subspan(8) in range and leaves room for all four "WEBP" bytes.
  if (bytes.size() >= 12 && starts_with_bytes(bytes, "RIFF") &&
      starts_with_bytes(bytes.subspan(8), "WEBP")) {
    return "image/webp";
  }
  // The length is given explicitly because the literal holds NUL bytes, and a plain literal would
  // end at the first one; the same holds for the wasm signature.
  if (starts_with_bytes(bytes, std::string_view("\x00\x00\x01\x00", 4))) return "image/x-icon";
  if (starts_with_bytes(bytes, "BM")) return "image/bmp";
  if (starts_with_bytes(bytes, "%PDF-")) return "application/pdf";
  if (starts_with_bytes(bytes, "wOFF")) return "font/woff";
  if (starts_with_bytes(bytes, "wOF2")) return "font/woff2";
  if (starts_with_bytes(bytes, std::string_view("\x00" "asm", 4))) return "application/wasm";
  return std::nullopt;
}

std::string lower_extension(std::string_view key) {
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  // A dot before the last slash belongs to a folder, so "/dir.v2/readme" has no extension. The
  // empty result matches no table entry.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(key.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::optional<std::string_view> extension_type(std::string_view key) {
  struct Entry {
    std::string_view extension, type;
  };
  static constexpr std::array<Entry, 24> kTypes = {{
      {"html", "text/html"},       {"htm", "text/html"},          {"css", "text/css"},
      {"js", "text/javascript"},   {"mjs", "text/javascript"},    {"json", "application/json"},
      {"png", "image/png"},        {"jpg", "image/jpeg"},         {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},        {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},     {"bmp", "image/bmp"},          {"avif", "image/avif"},
      {"woff", "font/woff"},       {"woff2", "font/woff2"},       {"ttf", "font/ttf"},
      {"otf", "font/otf"},         {"wasm", "application/wasm"},  {"txt", "text/plain"},
      {"xml", "application/xml"},  {"mp3", "audio/mpeg"},         {"mp4", "video/mp4"},
  }};
  const std::string ext = lower_extension(key);
  for (const Entry& entry : kTypes) {
    if (entry.extension == ext) return entry.type;
  }
  return std::nullopt;
}

// Text is what holds no control bytes other than white space (and no NUL).
bool looks_like_text(std::span<const std::uint8_t> bytes) {
  // Only the first 1445 bytes are inspected. ESC is allowed as well as white space, and an empty
  // body counts as text.
  const auto head = bytes.first(std::min<std::size_t>(bytes.size(), 1445));
  return std::ranges::none_of(head, [](std::uint8_t c) {
    return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0C && c != 0x0D && c != 0x1B;
  });
}

}  // namespace

std::string local_asset_key(std::string_view request_path) {
  return key_from_path(normalised_path(request_path));
}

std::vector<std::string> local_asset_candidates(std::string_view request_path) {
  // Candidates are tried in this order. For example, "docs/" gives "/docs", "/docs.html",
  // "/docs/index.html" and finally "/index.html", so a path with no asset of its own falls back to
  // the root page when that page exists.
  const std::string path = normalised_path(request_path);
  return {key_from_path(path), key_from_path(path + ".html"), key_from_path(path + "/index.html"),
          key_from_path("index.html")};
}

std::string local_content_type(std::string_view key, std::span<const std::uint8_t> bytes) {
  // The bytes decide before the name does: a ".txt" asset that opens with "<html>" is served as
  // text/html, and the extension is used only when neither sniff matches.
  if (auto type = signature_type(bytes)) return std::string(*type);
  if (looks_like_html(bytes)) return "text/html";
  if (auto type = extension_type(key)) return std::string(*type);
  return looks_like_text(bytes) ? "text/plain" : "application/octet-stream";
}

std::optional<LocalPage> serve_local_page(const EmbeddedAssets& assets,
                                          std::string_view request_path) {
  // The first candidate the assets hold wins; its key is moved out of the temporary vector.
  for (std::string& key : local_asset_candidates(request_path)) {
    if (auto bytes = assets.get(key)) {
      LocalPage page;
      page.content_type = local_content_type(key, *bytes);
      // is_page follows the key's suffix, not the sniffed content type.
      page.is_page = key.ends_with(".html");
      page.key = std::move(key);
      page.bytes = std::move(*bytes);
      return page;
    }
  }
  return std::nullopt;
}

}  // namespace umbra

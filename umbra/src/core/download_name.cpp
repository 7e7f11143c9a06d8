#include "core/download_name.hpp"

#include <array>
#include <cstdint>

namespace umbra {
namespace {

// The length of the valid UTF-8 sequence at the start of `s` and its code point; 0 when
// the bytes there are not valid UTF-8.
std::size_t utf8_sequence(std::string_view s, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Characters that may not stand in a file name: controls, the ones Windows forbids, and
// the ones that change the text's direction (they can disguise an extension).
bool forbidden(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  switch (cp) {
    case '<': case '>': case ':': case '"': case '|': case '?': case '*': case '/': case '\\':
      return true;
    default:
      break;
  }
  return cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

bool trimmed(char c) { return c == '.' || c == ' '; }

// Device names that Windows gives every folder, whatever the extension.
bool device_name(std::string_view name) {
  const std::string_view stem = name.substr(0, name.find('.'));
  std::string upper;
  for (char c : stem) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  while (!upper.empty() && upper.back() == ' ') upper.pop_back();
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view d : kPlain) {
    if (upper == d) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// Where the extension starts ("." included), or npos when the name has none. A dot at the
// start, or an "extension" too long to be one, does not count.
std::size_t extension_at(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 16) return std::string_view::npos;
  return dot;
}

// The longest prefix of `s` of at most `bytes` bytes that ends between characters.
std::string_view utf8_prefix(std::string_view s, std::size_t bytes) {
  if (s.size() <= bytes) return s;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string choose_download_folder(std::string_view configured, std::string_view home) {
  home = without_trailing_slashes(home);
  configured = without_trailing_slashes(configured);
  if (configured.starts_with('/') && configured != "/" && configured != home) {
    return std::string(configured);
  }
  return std::string(home) + (home == "/" ? "" : "/") + "Downloads";
}

std::string download_file_name(std::string_view suggested) {
  // Only the last component of a path: a name never names a folder.
  const std::size_t slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);

  std::string name;
  while (!suggested.empty()) {
    char32_t cp = 0;
    const std::size_t len = utf8_sequence(suggested, cp);
    if (len == 0 || forbidden(cp)) {
      name += '_';
      suggested.remove_prefix(len == 0 ? 1 : len);
    } else {
      name.append(suggested.substr(0, len));
      suggested.remove_prefix(len);
    }
  }
  // No hidden files, and none that Windows would shorten.
  std::size_t begin = 0, end = name.size();
  while (begin < end && trimmed(name[begin])) ++begin;
  while (end > begin && trimmed(name[end - 1])) --end;
  name = name.substr(begin, end - begin);
  if (name.empty()) return std::string(kFallbackDownloadName);
  if (device_name(name)) name.insert(0, "_");

  if (name.size() > kMaxDownloadNameBytes) {
    const std::size_t dot = extension_at(name);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    std::string shorter(utf8_prefix(stem, kMaxDownloadNameBytes - extension.size()));
    while (!shorter.empty() && trimmed(shorter.back())) shorter.pop_back();
    name = shorter + extension;
  }
  return name;
}

std::string numbered_download_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::size_t dot = extension_at(name);
  const std::string_view stem = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

Result<std::string> place_download(std::string_view suggested,
                                   const std::function<NameTry(const std::string&)>& place) {
  const std::string name = download_file_name(suggested);
  for (unsigned n = 0; n < kDownloadNameTries; ++n) {
    std::string candidate = numbered_download_name(name, n);
    switch (place(candidate)) {
      case NameTry::Placed:
        return candidate;
      case NameTry::Taken:
        continue;
      case NameTry::Failed:
        return fail("the download could not be saved as \"" + candidate + "\"");
    }
  }
  return fail("no free name for the download \"" + name + "\"");
}

}  // namespace umbra

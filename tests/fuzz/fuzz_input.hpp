#pragma once
// Helpers shared by the fuzz targets: the input as text, cut into fields.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zintu_fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text cut at every `separator`, at most `max_fields` fields (the last one keeps the rest).
inline std::vector<std::string_view> fields(std::string_view text, char separator,
                                            std::size_t max_fields) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < max_fields) {
    const auto end = text.find(separator);
    if (end == std::string_view::npos) break;
    out.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  out.push_back(text);
  return out;
}

// Ends the run with a report the fuzzer and the seed driver both see as a failure.
[[noreturn]] void property_failed(const char* what, std::string_view detail);

}  // namespace zintu_fuzz

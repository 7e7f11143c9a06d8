#pragma once
// Small UTF-8 helpers for the pattern code: patterns are scanned code point by
// code point while every position stays a byte offset into the UTF-8 text.
#include <cstddef>
#include <string>
#include <string_view>

#include "url/utf8.hpp"

namespace umbra::urlpattern {

// Decodes the code point starting at `pos`; `length` receives its byte count.
// A malformed sequence decodes as U+FFFD covering one byte.
inline char32_t decode_utf8(std::string_view s, std::size_t pos, std::size_t& length) {
  const auto d = url::decode_utf8(s, pos);
  length = d.valid ? d.length : 1;
  return d.code_point;
}

using url::append_utf8;

// The text as a string of Unicode scalar values: each byte of a malformed sequence
// becomes one U+FFFD.
inline std::string to_scalar_values(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto d = url::decode_utf8(s, i);
    if (d.valid) {
      out.append(s.substr(i, d.length));
      i += d.length;
    } else {
      append_utf8(out, 0xFFFD);
      ++i;
    }
  }
  return out;
}

// `s` shortened for an error message: at most `max` bytes (cut on a code point
// boundary) with "..." when cut, so hostile input does not make huge messages.
inline std::string excerpt(std::string_view s, std::size_t max = 200) {
  if (s.size() <= max) return std::string(s);
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return std::string(s.substr(0, cut)) + "...";
}

}  // namespace umbra::urlpattern

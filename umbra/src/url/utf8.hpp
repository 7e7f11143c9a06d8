/*
 * Decodes one UTF-8 sequence at a time using the byte ranges of the Encoding Standard, and encodes
 * code points back to bytes. to_valid_utf8 combines the two to repair a whole string: it walks the
 * input with decode_utf8, copies the bytes of each valid sequence unchanged, and writes a
 * three-byte U+FFFD for each invalid one. The remaining helpers classify or convert single ASCII
 * characters, and treat every byte of 0x80 or above as outside ASCII.
 */
#pragma once
// UTF-8 decoding as the Encoding Standard's decoder does it: an invalid sequence gives
// U+FFFD and consumes only its maximal valid prefix.
#include <cstddef>
#include <string>
#include <string_view>

namespace umbra::url {

struct DecodedCodePoint {
  char32_t code_point;
  std::size_t length;  // bytes consumed, at least 1
  bool valid;
};

// Precondition: pos < s.size(), because the lead byte is read without a bounds check. On failure,
// length counts only the bytes before the offending one, so that byte is decoded again as a new
// lead. For E2 82 41 the result is U+FFFD with length 2, and 41 then decodes as 'A'.
inline DecodedCodePoint decode_utf8(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t needed = 0;
  char32_t cp = 0;
  // Only the first continuation byte gets a narrowed range. E0 and F0 raise its floor to reject
  // overlong forms, ED lowers its ceiling to exclude surrogates, and F4 lowers it to stay at or
  // below U+10FFFF. The loop resets both bounds to 80..BF after that byte.
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
    needed = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    needed = 3;
    cp = lead & 0x07;
  } else {
    // A stray continuation byte, C0, C1 or F5..FF as a lead is one invalid byte.
    return {0xFFFD, 1, false};
  }
  std::size_t i = pos + 1;
  for (std::size_t k = 0; k < needed; ++k, ++i) {
    if (i >= s.size()) return {0xFFFD, i - pos, false};
    const unsigned char b = byte(i);
    if (b < lower || b > upper) return {0xFFFD, i - pos, false};
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, needed + 1, true};
}

// Chooses 1 to 4 bytes from cp's range alone. For example, U+FFFD is below 0x10000, so it gives
// 0xE0|0xF, 0x80|0x3F, 0x80|0x3D, that is EF BF BD.
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// `s` with every invalid sequence replaced by U+FFFD.
inline std::string to_valid_utf8(std::string_view s) {
  std::string out;
  // Each invalid byte grows to three output bytes, so this is only a starting capacity.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto d = decode_utf8(s, i);
    if (d.valid) {
      out.append(s.substr(i, d.length));
    } else {
      append_utf8(out, 0xFFFD);
    }
    i += d.length;
  }
  return out;
}

inline bool is_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alphanumeric(char c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
constexpr bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Only A to Z change; every other byte, including non-ASCII ones, passes through.
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
// Returns -1 for a character that is not a hex digit, so callers must test the result before using
// it as a value.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace umbra::url

// The percent-encode sets and percent-encoding / decoding of URL components.
#include <array>

#include "url/basic_parser.hpp"
#include "url/utf8.hpp"

namespace umbra::url {
namespace {

// Uppercase digits, so byte 0x2F is written as "%2F".
constexpr char kHex[] = "0123456789ABCDEF";

void append_escaped(std::string& out, unsigned char b) {
  out.push_back('%');
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0xF]);
}

}  // namespace

void percent_encode_append(std::string& out, std::string_view input, EncodeSet set) {
  const std::uint8_t bit = encode_set_bit(set);
  for (std::size_t i = 0; i < input.size();) {
    const auto b = static_cast<unsigned char>(input[i]);
    if (b < 0x80) {
      // kEncodeSets marks, for each ASCII byte, which sets escape it. bit selects the set asked
      // for.
      if (kEncodeSets[b] & bit) {
        append_escaped(out, b);
        ++i;
        continue;
      }
      // Copy the run of code points that stay as they are at once.
      std::size_t end = i + 1;
      while (end < input.size()) {
        const auto next = static_cast<unsigned char>(input[end]);
        if (next >= 0x80 || (kEncodeSets[next] & bit)) break;
        ++end;
      }
      out.append(input.substr(i, end - i));
      i = end;
      continue;
    }
    // Non-ASCII bytes are always escaped. A valid UTF-8 sequence is escaped byte by byte, and an
    // invalid one is replaced by the escaped UTF-8 bytes of U+FFFD.
    const auto d = decode_utf8(input, i);
    if (d.valid) {
      for (std::size_t k = 0; k < d.length; ++k) append_escaped(out, static_cast<unsigned char>(input[i + k]));
    } else {
      out += "%EF%BF%BD";
    }
    i += d.length;
  }
}

std::string percent_encode(std::string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  percent_encode_append(out, input, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A "%" not followed by two hex digits, as in "%4" or "%zz", is copied as it is.
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
        hex_value(input[i + 2]) >= 0) {
      // "%41" becomes "A". Any byte value can result, NUL included.
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace umbra::url

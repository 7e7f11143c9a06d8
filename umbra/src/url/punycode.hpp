#pragma once
// Punycode (RFC 3492) for the labels of international domain names.
#include <optional>
#include <string>
#include <string_view>

namespace umbra::url {

// Encodes code points to the Punycode form (without "xn--"); nullopt on overflow.
std::optional<std::string> punycode_encode(std::u32string_view input);
// Decodes a Punycode form (without "xn--"); nullopt when it is not valid Punycode.
std::optional<std::u32string> punycode_decode(std::string_view input);
// The Unicode form of a domain label: an "xn--" label decoded (nullopt when that fails),
// any other label as its code points.
std::optional<std::u32string> label_to_unicode(std::string_view label);

}  // namespace umbra::url

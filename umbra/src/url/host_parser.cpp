// The host parser: IPv6 literals, opaque hosts of non-special URLs, domains (through
// domain to ASCII) and IPv4 addresses.
#include <array>
#include <cstdint>

#include "url/basic_parser.hpp"
#include "url/utf8.hpp"

namespace umbra::url {
namespace {

constexpr bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

Result<std::string> parse_opaque_host(std::string_view input) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(c)) return fail("forbidden code point in host");
  }
  return percent_encode(input, EncodeSet::C0Control);
}

// What the ASCII fast path of the domain parser does with each byte.
enum class DomainByte : std::uint8_t { keep, lower, forbidden, slow };

constexpr std::array<DomainByte, 256> kDomainBytes = [] {
  std::array<DomainByte, 256> table{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (b >= 0x80 || c == '%') {
      table[b] = DomainByte::slow;  // percent-decoding or Unicode: domain to ASCII
    } else if (is_forbidden_host_code_point(c) || b <= 0x1F || b == 0x7F) {
      table[b] = DomainByte::forbidden;
    } else if (c >= 'A' && c <= 'Z') {
      table[b] = DomainByte::lower;
    } else {
      table[b] = DomainByte::keep;
    }
  }
  return table;
}();

}  // namespace

bool is_forbidden_domain_code_point(char c) {
  const auto b = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return fail("unclosed IPv6 address");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    std::string out;
    out.reserve(41);
    out.push_back('[');
    out += serialize_ipv6(*address);
    out.push_back(']');
    return out;
  }
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return fail("empty host");
  // The common case, done in one pass: domain to ASCII of an ASCII domain without "%"
  // lowercases it.
  Result<std::string> ascii(std::in_place, input);
  bool slow = false;
  bool forbidden = false;
  for (char& c : *ascii) {
    switch (kDomainBytes[static_cast<unsigned char>(c)]) {
      case DomainByte::keep: break;
      case DomainByte::lower: c = static_cast<char>(c + ('a' - 'A')); break;
      case DomainByte::forbidden: forbidden = true; break;
      case DomainByte::slow: slow = true; break;
    }
  }
  if (forbidden && !slow) return fail("forbidden code point in domain");
  if (slow) {
    // Percent-decode, then take the bytes as UTF-8 (invalid sequences become U+FFFD).
    ascii = domain_to_ascii(to_valid_utf8(percent_decode(input)), false);
    if (!ascii) return ascii;
  }
  if (ends_in_a_number(*ascii)) {
    auto v4 = parse_ipv4(*ascii);
    if (!v4) return std::unexpected(v4.error());
    return serialize_ipv4(*v4);
  }
  return ascii;
}

}  // namespace umbra::url

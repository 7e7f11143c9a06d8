// The host parser: IPv6 literals, opaque hosts of non-special URLs, domains (through
// domain to ASCII) and IPv4 addresses.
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
  Result<std::string> ascii;
  if (input.find('%') == std::string_view::npos && is_ascii(input)) {
    // The common case, done in place: domain to ASCII of an ASCII domain lowercases it.
    ascii.emplace(std::string(input));
    for (char& c : *ascii) {
      if (is_forbidden_domain_code_point(c)) return fail("forbidden code point in domain");
      c = ascii_lower(c);
    }
  } else {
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

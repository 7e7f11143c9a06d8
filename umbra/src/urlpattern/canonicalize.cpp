/*
 * Canonicalises each URL component by running the URL basic parser on a throwaway record and
 * returning the field the parser wrote. Most functions start the parser directly in that
 * component's state through a state override. Empty input returns an empty string without parsing.
 * A parser failure becomes an error that names the component and quotes the value. Where the
 * chosen state needs context, the record is prepared first, for example with a special scheme for
 * hostnames or an existing empty query for search.
 */
#include "urlpattern/canonicalize.hpp"

#include <algorithm>

#include "url/basic_parser.hpp"
#include "urlpattern/utf8.hpp"

namespace umbra::urlpattern {
namespace {

using url::basic_parse;
using url::State;

std::unexpected<Error> invalid(std::string_view what, std::string_view value, const Error& why) {
  return fail(std::string("invalid ") + std::string(what) + " \"" + excerpt(value) +
              "\": " + why.message);
}

}  // namespace

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  // A scheme already in canonical form (a lower-case letter, then lower-case letters,
  // digits, "+", "-" or ".") is its own result.
  const auto canonical = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  };
  if (value[0] >= 'a' && value[0] <= 'z' &&
      std::all_of(value.begin(), value.end(), canonical)) {
    return std::string(value);
  }
  // Without a state override the whole string is parsed as a URL, so the scheme comes out as the
  // URL parser writes it, lower-cased ("HTTP" gives "http"). The appended authority gives the
  // scheme a URL to belong to.
  UrlRecord dummy;
  const std::string input = std::string(value) + "://dummy.test";
  if (auto r = basic_parse(input, nullptr, dummy, std::nullopt); !r) {
    return invalid("protocol", value, r.error());
  }
  return dummy.scheme;
}

Result<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord dummy;
  // There is no failure path; the result is whatever set_username stores in the record.
  url::set_username(dummy, value);
  return dummy.username;
}

Result<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord dummy;
  url::set_password(dummy, value);
  return dummy.password;
}

Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  // A special scheme, so that hosts go through domain-to-ASCII as in web URLs.
  UrlRecord dummy;
  dummy.scheme = "https";
  dummy.host = "dummy.invalid";
  dummy.path = {""};
  // The preset host and path make the record one that already has a host, which the Hostname state
  // overrides.
  if (auto r = basic_parse(value, nullptr, dummy, State::Hostname); !r) {
    return invalid("hostname", value, r.error());
  }
  return dummy.host.value_or(std::string());
}

// Only the characters are checked, not the address structure. Any mix of hex digits, brackets and
// colons is accepted and lower-cased, so "[::AB]" becomes "[::ab]". Empty input gives an empty
// result.
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (const char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') {
      return fail("invalid IPv6 hostname \"" + excerpt(value) + "\"");
    }
    result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  return result;
}

Result<std::string> canonicalize_port_for_protocol(std::string_view value,
                                                   std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  UrlRecord dummy;
  // With a scheme set, the port state drops that scheme's default port. So "443" with "https"
  // gives "", while without a protocol it stays "443".
  if (protocol) dummy.scheme = std::string(*protocol);
  if (auto r = basic_parse(value, nullptr, dummy, State::Port); !r) {
    return invalid("port", value, r.error());
  }
  return dummy.port ? std::to_string(*dummy.port) : std::string();
}

Result<std::string> canonicalize_port(std::string_view value) {
  return canonicalize_port_for_protocol(value, std::nullopt);
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // Text without a leading slash gets "/-" in front, so the parser sees an absolute path whose
  // first segment can never be a dot segment. For example, "foo" parses as "/-foo", and cutting
  // the two added characters from the serialisation gives "foo".
  const bool leading_slash = value.front() == '/';
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += value;
  UrlRecord dummy;
  if (auto r = basic_parse(modified, nullptr, dummy, State::PathStart); !r) {
    return invalid("pathname", value, r.error());
  }
  std::string result = url::serialize_path(dummy);
  // The min guards against a serialisation shorter than the two added characters.
  if (!leading_slash) result.erase(0, std::min<std::size_t>(2, result.size()));
  return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord dummy;
  // The opaque flag and the single empty segment make this a URL with an opaque path, which the
  // OpaquePath state appends to.
  dummy.opaque_path = true;
  dummy.path = {""};
  if (auto r = basic_parse(value, nullptr, dummy, State::OpaquePath); !r) {
    return invalid("pathname", value, r.error());
  }
  return url::serialize_path(dummy);
}

Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord dummy;
  // The Query state appends to this existing empty string; value_or covers a query the parser
  // leaves absent.
  dummy.query = "";
  if (auto r = basic_parse(value, nullptr, dummy, State::Query); !r) {
    return invalid("search", value, r.error());
  }
  return dummy.query.value_or(std::string());
}

Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord dummy;
  // As with search, the Fragment state appends to an existing empty fragment.
  dummy.fragment = "";
  if (auto r = basic_parse(value, nullptr, dummy, State::Fragment); !r) {
    return invalid("hash", value, r.error());
  }
  return dummy.fragment.value_or(std::string());
}

}  // namespace umbra::urlpattern

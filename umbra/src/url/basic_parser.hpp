#pragma once
// Internal entry points of the URL parser, shared with the URL-pattern engine (its
// canonicalisation steps run the parser from a given state on a scratch record).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "umbra/error.hpp"
#include "umbra/url.hpp"

namespace umbra::url {

// The states of the basic URL parser.
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment
};

// Runs the basic URL parser on `input` with `url` as the URL to modify. Without a state
// override it is the plain parse: `url` should be a fresh record, leading and trailing
// C0 control or space are stripped. With a state override `url` is modified in place
// (the input is not stripped; ASCII tab and newline are always removed), exactly as
// the URL setters do; an override that the parser ends early on without failure (for
// example a scheme change between special and non-special) gives success and leaves
// `url` as it was. Gives an error on failure; on success `url` holds the result.
// For the opaque-path state, `url` must have `opaque_path` set and `path` = {""} (or
// the current opaque path).
Result<void> basic_parse(std::string_view input, const UrlRecord* base, UrlRecord& url,
                         std::optional<State> state_override);

// The percent-encode sets of the standard.
enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  ApplicationXWwwFormUrlencoded
};

// One bit per set, for each ASCII code point; each set includes the ones before it
// where the standard builds it that way.
inline constexpr std::uint8_t kC0 = 1, kFragment = 2, kQuery = 4, kSpecialQuery = 8, kPath = 16,
                       kUserinfo = 32, kComponent = 64, kForm = 128;

constexpr std::array<std::uint8_t, 128> build_encode_sets() {
  std::array<std::uint8_t, 128> t{};
  auto add = [&t](char32_t cp, std::uint8_t bits) { t[cp] |= bits; };
  constexpr std::uint8_t all = 0xFF;
  for (char32_t c = 0; c < 0x20; ++c) add(c, all);
  add(0x7F, all);
  // Fragment: C0 control + space " < > `.
  for (char c : {' ', '"', '<', '>', '`'}) add(c, kFragment);
  // Query: C0 control + space " # < >.
  for (char c : {' ', '"', '#', '<', '>'}) add(c, kQuery | kSpecialQuery | kPath | kUserinfo | kComponent | kForm);
  add('\'', kSpecialQuery);
  // Path: query + ? ^ ` { }.
  for (char c : {'?', '^', '`', '{', '}'}) add(c, kPath | kUserinfo | kComponent | kForm);
  // Userinfo: path + / : ; = @ [ \ ] |.
  for (char c : {'/', ':', ';', '=', '@', '[', '\\', ']', '|'}) add(c, kUserinfo | kComponent | kForm);
  // Component: userinfo + $ % & + ,.
  for (char c : {'$', '%', '&', '+', ','}) add(c, kComponent | kForm);
  // application/x-www-form-urlencoded: component + ! ' ( ) ~.
  for (char c : {'!', '\'', '(', ')', '~'}) add(c, kForm);
  return t;
}

inline constexpr auto kEncodeSets = build_encode_sets();

constexpr std::uint8_t encode_set_bit(EncodeSet set) {
  switch (set) {
    case EncodeSet::C0Control: return kC0;
    case EncodeSet::Fragment: return kFragment;
    case EncodeSet::Query: return kQuery;
    case EncodeSet::SpecialQuery: return kSpecialQuery;
    case EncodeSet::Path: return kPath;
    case EncodeSet::Userinfo: return kUserinfo;
    case EncodeSet::Component: return kComponent;
    case EncodeSet::ApplicationXWwwFormUrlencoded: return kForm;
  }
  return kC0;
}

// Whether the code point `cp` is in `set` (code points above U+007E always are).
constexpr bool in_encode_set(char32_t cp, EncodeSet set) {
  if (cp >= 0x80) return true;
  return (kEncodeSets[cp] & encode_set_bit(set)) != 0;
}

// UTF-8 percent-encodes `input` (UTF-8 bytes; invalid sequences are taken as U+FFFD)
// with `set`, appending to `out`.
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set);
std::string percent_encode(std::string_view input, EncodeSet set);

// Percent-decodes `input` into bytes ("%" not followed by two hex digits stays as is).
std::string percent_decode(std::string_view input);

// The host parser: gives the serialised host (a domain, "[v6]", dotted IPv4, an opaque
// host or "" for the empty host allowed by opaque hosts). `is_opaque` is "not special".
Result<std::string> parse_host(std::string_view input, bool is_opaque);

// IPv4 and IPv6 address parsing and serialisation.
Result<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);
Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);
// Without the brackets; the first longest run of zero pieces is compressed.
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);
// Whether the last label of a domain looks like a number (such a host must be IPv4).
bool ends_in_a_number(std::string_view domain);
// The forbidden domain code points of ASCII (every C0 control, % and DEL beside the
// forbidden host code points).
bool is_forbidden_domain_code_point(char c);

// URL record helpers.
bool includes_credentials(const UrlRecord& url);
bool cannot_have_username_password_port(const UrlRecord& url);
void set_username(UrlRecord& url, std::string_view username);
void set_password(UrlRecord& url, std::string_view password);
std::string serialize_path(const UrlRecord& url);
std::string serialize_url(const UrlRecord& url, bool exclude_fragment = false);

}  // namespace umbra::url

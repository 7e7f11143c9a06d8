#pragma once
// URL parsing and serialisation following the WHATWG URL Standard.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/error.hpp"

namespace umbra {

// The URL record of the standard. `host` holds the serialised host (nullopt is the
// null host, "" the empty host); with `opaque_path` set, `path` holds exactly one
// element, the opaque path.
struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  bool opaque_path = false;
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// A parsed URL with the getters of the URL API.
class Url {
 public:
  Url() = default;
  explicit Url(UrlRecord record) : record_(std::move(record)) {}

  const UrlRecord& record() const { return record_; }

  // The scheme in lower case, without ":".
  const std::string& scheme() const { return record_.scheme; }

  std::string href() const;      // the URL serializer
  std::string origin() const;    // ASCII serialisation of the origin ("null" when opaque)
  std::string protocol() const;  // scheme + ":"
  std::string username() const;
  std::string password() const;
  std::string host() const;      // host[:port]
  std::string hostname() const;  // the serialised host, "" when null
  std::string port() const;      // "" when null
  std::string pathname() const;
  std::string search() const;    // "?query" or ""
  std::string hash() const;      // "#fragment" or ""

 private:
  friend Result<Url> parse_url(std::string_view input, const Url* base);
  UrlRecord record_;
};

// Parses `input` against an optional base. Failure is a value.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);
Result<Url> parse_url(std::string_view input, std::string_view base);

bool is_special_scheme(std::string_view scheme);
// The default port of a special scheme, nullopt for other schemes and for "file".
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The standard's "domain to ASCII" (be_strict false unless asked).
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace umbra

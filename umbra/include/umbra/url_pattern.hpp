#pragma once
// URL pattern matching following the URLPattern Standard.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "umbra/error.hpp"
#include "umbra/url.hpp"

namespace umbra {

// The URLPatternInit dictionary: a member that is nullopt was not given.
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

// Match result of one component: the input and the named groups (nullopt for an
// unmatched optional group).
struct UrlPatternComponentResult {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
  std::vector<UrlPatternInit> inputs;  // what was matched (string inputs keep only .protocol? see impl)
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

// Either a constructor string (with an optional base URL) or an init dictionary.
class UrlPattern {
 public:
  // Runs the standard's "parse a constructor string" and gives the init it yields
  // (before it is processed).
  static Result<UrlPatternInit> parse_constructor_string(std::string_view input);

  static Result<UrlPattern> create(std::string_view input,
                                   std::optional<std::string_view> base_url = std::nullopt,
                                   UrlPatternOptions options = {});
  static Result<UrlPattern> create(const UrlPatternInit& init, UrlPatternOptions options = {});

  UrlPattern(UrlPattern&&) noexcept;
  UrlPattern& operator=(UrlPattern&&) noexcept;
  ~UrlPattern();

  // test() against an already parsed URL: every component of `url` must match.
  bool test(const Url& url) const;
  // test()/exec() of the API: a string input (with optional base) or an init.
  // An input that cannot be parsed gives false / nullopt; a base given with an
  // init input is an error.
  Result<bool> test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  Result<bool> test(const UrlPatternInit& input) const;
  Result<std::optional<UrlPatternResult>> exec(std::string_view input,
                                               std::optional<std::string_view> base_url = std::nullopt) const;
  Result<std::optional<UrlPatternResult>> exec(const UrlPatternInit& input) const;

  // The normalised pattern string of each component.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;
  bool has_regexp_groups() const;

  struct Impl;

 private:
  explicit UrlPattern(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace umbra

#pragma once
// URL pattern matching following the URLPattern Standard.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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

// What test()/exec() was given: a URL string (followed by the base URL string when
// one was given) or an init dictionary.
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

// Either a constructor string (with an optional base URL) or an init dictionary.
class UrlPattern {
 public:
  // Splits a constructor string ("https://zintu.gg/*") into its component patterns,
  // as written (before init processing). Fails on a malformed protocol pattern.
  static Result<UrlPatternInit> parse_constructor_string(std::string_view input);

  static Result<UrlPattern> create(std::string_view input,
                                   std::optional<std::string_view> base_url = std::nullopt,
                                   UrlPatternOptions options = {});
  static Result<UrlPattern> create(const UrlPatternInit& init, UrlPatternOptions options = {});

  UrlPattern(UrlPattern&&) noexcept;
  UrlPattern& operator=(UrlPattern&&) noexcept;
  ~UrlPattern();

  // test() against an already parsed URL: every component of `url` must match.
  // A match that gives up (a hostile regular expression reaching the match limit)
  // counts as no match.
  bool test(const Url& url) const;
  Result<std::optional<UrlPatternResult>> exec(const Url& url) const;
  // test()/exec() of the API: a string input (with optional base) or an init.
  // An input that cannot be parsed gives false / nullopt; a base given with an
  // init input is an error.
  Result<bool> test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  Result<bool> test(const UrlPatternInit& input,
                    std::optional<std::string_view> base_url = std::nullopt) const;
  Result<std::optional<UrlPatternResult>> exec(std::string_view input,
                                               std::optional<std::string_view> base_url = std::nullopt) const;
  Result<std::optional<UrlPatternResult>> exec(const UrlPatternInit& input,
                                               std::optional<std::string_view> base_url = std::nullopt) const;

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

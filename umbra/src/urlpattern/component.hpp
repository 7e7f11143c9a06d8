#pragma once
// One compiled component of a URL pattern and the internal steps shared by the
// constructor-string parser, init processing and matching.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/error.hpp"
#include "umbra/url_pattern.hpp"
#include "urlpattern/pattern_parser.hpp"
#include "urlpattern/regexp.hpp"

namespace umbra::urlpattern {

struct Component {
  std::string pattern_string;
  // Compiled only when no shortcut below covers the component: plain text and a
  // trailing full wildcard are matched (and their groups taken) without one.
  std::optional<Regexp> regexp;
  std::vector<std::string> names;  // group names, in the order of the regexp's groups
  // Per group: it is a bare optional group "(...)?". ECMAScript never lets such a group
  // capture the empty string (an empty iteration of "?" is rejected) while PCRE2 does;
  // an empty capture of one of these is reported as "did not participate".
  std::vector<bool> bare_optional;
  bool has_regexp_groups = false;

  // Shortcuts: `exact` plain text (case-sensitive) matches only itself;
  // `any` is `exact` as a prefix followed by any text without a line terminator.
  enum class Shortcut { none, any, exact } shortcut = Shortcut::none;
  std::string exact;

  Result<bool> test(std::string_view input) const;
  // The value of each group, in the order of `names`; nullopt when the input does
  // not match.
  Result<std::optional<Regexp::Groups>> exec(std::string_view input) const;
};

Result<Component> compile_component(std::string_view input, EncodingCallback encode,
                                    const PatternOptions& options);

// Whether the compiled protocol component matches one of the special schemes.
bool protocol_matches_special_scheme(const Component& protocol);

// Init processing: "pattern" keeps component text as pattern syntax (escaping text
// taken from a base URL); "url" canonicalises it as URL text.
enum class InitType { pattern, url };

// `defaults` holds the starting value of each component (nullopt: absent).
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                    const UrlPatternInit& defaults);

}  // namespace umbra::urlpattern

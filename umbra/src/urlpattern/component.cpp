/*
 * Builds a compiled component from a pattern string and matches text against it. compile_component
 * parses the pattern into parts and records one group name per non-text part. It then either picks
 * a shortcut, for plain text or plain text followed by a trailing full wildcard, or compiles the
 * generated regular expression. test and exec dispatch on the shortcut and use the regexp only
 * when no shortcut applies.
 */
#include "urlpattern/component.hpp"

#include <array>

namespace umbra::urlpattern {

namespace {

// Whether the text holds an ECMAScript line terminator (LF, CR, U+2028, U+2029),
// where the "." of a full wildcard stops.
bool has_line_terminator(std::string_view text) {
  return text.find_first_of("\n\r") != std::string_view::npos ||
         text.find("\xE2\x80\xA8") != std::string_view::npos ||
         text.find("\xE2\x80\xA9") != std::string_view::npos;
}

}  // namespace

Result<Component> compile_component(std::string_view input, EncodingCallback encode,
                                    const PatternOptions& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(parts.error());
  // The regexp stays empty here and is set below only when no shortcut is chosen.
  Component component{generate_pattern_string(*parts, options), std::nullopt,
                      {}, {}, false, Component::Shortcut::none, {}};
  // Names are pushed for every non-text part in part order. generate_regexp_and_names emits
  // exactly one capturing group per such part in the same order, so names line up with groups.
  for (const Part& part : *parts) {
    if (part.type == PartType::regexp) component.has_regexp_groups = true;
    if (part.type != PartType::fixed_text) {
      component.names.push_back(part.name);
      component.bare_optional.push_back(part.modifier == Modifier::optional &&
                                        part.prefix.empty() && part.suffix.empty());
    }
  }
  // Shortcuts: no parts; one plain text part; or an optional plain text part followed
  // by a bare "*" (with its automatic prefix), as in "/play/*".
  const auto& p = *parts;
  const auto plain = [](const Part& part) {
    return part.type == PartType::fixed_text && part.modifier == Modifier::none;
  };
  // Shortcut text is compared byte for byte, so ignore_case rules out a text head and a non-empty
  // wildcard prefix. A wildcard with no prefix stays usable because it matches any case.
  const bool fixed_head = !p.empty() && plain(p[0]) && !options.ignore_case;
  const Part* last = p.empty() ? nullptr : &p.back();
  const bool wildcard_tail = last && last->type == PartType::full_wildcard &&
                             last->modifier == Modifier::none && last->suffix.empty() &&
                             (last->prefix.empty() || !options.ignore_case);
  if (p.empty()) {
    component.shortcut = Component::Shortcut::exact;
  } else if (p.size() == 1 && fixed_head) {
    component.shortcut = Component::Shortcut::exact;
    component.exact = p[0].value;
  } else if (p.size() == 1 && wildcard_tail) {
    component.shortcut = Component::Shortcut::any;
    component.exact = last->prefix;
  } else if (p.size() == 2 && fixed_head && wildcard_tail) {
    component.shortcut = Component::Shortcut::any;
    component.exact = p[0].value + last->prefix;
  }
  if (component.shortcut == Component::Shortcut::none) {
    auto regexp = Regexp::compile(generate_regexp_and_names(*parts, options).regexp,
                                  options.ignore_case);
    if (!regexp) return std::unexpected(regexp.error());
    component.regexp = std::move(*regexp);
  }
  return component;
}

Result<bool> Component::test(std::string_view input) const {
  switch (shortcut) {
    case Shortcut::exact:
      return input == exact;
    case Shortcut::any:
      // Input with a line terminator after the prefix fails, just as the regexp's "." would fail
      // on it.
      return input.starts_with(exact) && !has_line_terminator(input.substr(exact.size()));
    case Shortcut::none:
      break;
  }
  return regexp->test(input);
}

Result<std::optional<Regexp::Groups>> Component::exec(std::string_view input) const {
  switch (shortcut) {
    case Shortcut::exact:
      // No match is an empty optional; a match with no groups is an empty Groups.
      if (input != exact) return std::optional<Regexp::Groups>{};
      return std::optional<Regexp::Groups>(Regexp::Groups{});
    case Shortcut::any: {
      // The one group is the wildcard's, after the plain text and the prefix.
      if (!input.starts_with(exact)) return std::optional<Regexp::Groups>{};
      const std::string_view rest = input.substr(exact.size());
      if (has_line_terminator(rest)) return std::optional<Regexp::Groups>{};
      // For example, "/play/a/b" against exact "/play/" gives the single group "a/b".
      return std::optional<Regexp::Groups>(Regexp::Groups{std::string(rest)});
    }
    case Shortcut::none:
      break;
  }
  return regexp->exec(input);
}

bool protocol_matches_special_scheme(const Component& protocol) {
  static constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp",  "file", "http",
                                                                      "https", "ws",  "wss"};
  for (const std::string_view scheme : kSpecialSchemes) {
    // A test that returns an error counts as no match, so an error never makes the protocol
    // special.
    auto matched = protocol.test(scheme);
    if (matched && *matched) return true;
  }
  return false;
}

}  // namespace umbra::urlpattern

#include "urlpattern/component.hpp"

#include <array>

namespace umbra::urlpattern {

Result<Component> compile_component(std::string_view input, EncodingCallback encode,
                                    const PatternOptions& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(parts.error());
  RegexpAndNames generated = generate_regexp_and_names(*parts, options);
  auto regexp = Regexp::compile(generated.regexp, options.ignore_case);
  if (!regexp) return std::unexpected(regexp.error());
  Component component{generate_pattern_string(*parts, options), std::move(*regexp),
                      std::move(generated.names), {}, false, Component::Shortcut::none, {}};
  for (const Part& part : *parts) {
    if (part.type == PartType::regexp) component.has_regexp_groups = true;
    if (part.type != PartType::fixed_text) {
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
  return component;
}

Result<bool> Component::test(std::string_view input) const {
  switch (shortcut) {
    case Shortcut::exact:
      return input == exact;
    case Shortcut::any:
      // The text, then anything without an ECMAScript line terminator (LF, CR,
      // U+2028, U+2029), where "." stops.
    {
      if (!input.starts_with(exact)) return false;
      const std::string_view rest = input.substr(exact.size());
      if (rest.find_first_of("\n\r") == std::string_view::npos &&
          rest.find("\xE2\x80\xA8") == std::string_view::npos &&
          rest.find("\xE2\x80\xA9") == std::string_view::npos) {
        return true;
      }
      break;
    }
    case Shortcut::none:
      break;
  }
  return regexp.test(input);
}

bool protocol_matches_special_scheme(const Component& protocol) {
  static constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp",  "file", "http",
                                                                      "https", "ws",  "wss"};
  for (const std::string_view scheme : kSpecialSchemes) {
    auto matched = protocol.regexp.test(scheme);
    if (matched && *matched) return true;
  }
  return false;
}

}  // namespace umbra::urlpattern

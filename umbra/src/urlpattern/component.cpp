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
  const auto& p = *parts;
  if (p.empty()) {
    component.shortcut = Component::Shortcut::exact;
  } else if (p.size() == 1 && p[0].modifier == Modifier::none && p[0].prefix.empty() &&
             p[0].suffix.empty()) {
    if (p[0].type == PartType::full_wildcard) {
      component.shortcut = Component::Shortcut::any;
    } else if (p[0].type == PartType::fixed_text && !options.ignore_case) {
      component.shortcut = Component::Shortcut::exact;
      component.exact = p[0].value;
    }
  }
  return component;
}

Result<bool> Component::test(std::string_view input) const {
  switch (shortcut) {
    case Shortcut::exact:
      return input == exact;
    case Shortcut::any:
      // "." stops at the ECMAScript line terminators: LF, CR, U+2028, U+2029.
      if (input.find_first_of("\n\r") == std::string_view::npos &&
          input.find("\xE2\x80\xA8") == std::string_view::npos &&
          input.find("\xE2\x80\xA9") == std::string_view::npos) {
        return true;
      }
      break;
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

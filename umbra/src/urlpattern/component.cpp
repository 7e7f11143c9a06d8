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
                      std::move(generated.names), {}, false};
  for (const Part& part : *parts) {
    if (part.type == PartType::regexp) component.has_regexp_groups = true;
    if (part.type != PartType::fixed_text) {
      component.bare_optional.push_back(part.modifier == Modifier::optional &&
                                        part.prefix.empty() && part.suffix.empty());
    }
  }
  return component;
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

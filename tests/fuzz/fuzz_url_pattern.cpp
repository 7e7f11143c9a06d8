// The URL pattern compiler on any constructor string or init, then test()/exec() of any
// input against what it compiled: no crash; test() and exec() agree; and the normalised
// component patterns of a compiled pattern, when they compile again, compile to themselves.
// Input: a flags byte (1: the pattern is an init, 2: ignore case, 4: the input is an
// init), two bytes saying which of the nine init members are given (bit i: member i,
// protocol ... base URL), then NUL-separated: the pattern (for an init, its members
// separated by line feeds), the input, and the input's base URL.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.hpp"
#include "umbra/url.hpp"
#include "umbra/url_pattern.hpp"

namespace {

using zintu_fuzz::property_failed;

umbra::UrlPatternInit make_init(std::string_view text, unsigned given) {
  const auto members = zintu_fuzz::fields(text, '\n', 9);
  std::optional<std::string>* slots[] = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr};
  umbra::UrlPatternInit init;
  slots[0] = &init.protocol, slots[1] = &init.username, slots[2] = &init.password;
  slots[3] = &init.hostname, slots[4] = &init.port, slots[5] = &init.pathname;
  slots[6] = &init.search, slots[7] = &init.hash, slots[8] = &init.base_url;
  for (std::size_t i = 0; i < 9; ++i) {
    if (given & (1u << i)) *slots[i] = std::string(i < members.size() ? members[i] : "");
  }
  return init;
}

std::string describe(const umbra::UrlPattern& p) {
  return p.protocol() + " | " + p.username() + " | " + p.password() + " | " + p.hostname() +
         " | " + p.port() + " | " + p.pathname() + " | " + p.search() + " | " + p.hash();
}

// The normalised component patterns, given back as an init, compile to themselves.
void check_recompiles(const umbra::UrlPattern& pattern, umbra::UrlPatternOptions options) {
  // An init's protocol loses one ":" at its end, its search one "?" and its hash one "#"
  // at their start: those are added here, so that a pattern that starts with one keeps it.
  umbra::UrlPatternInit init;
  init.protocol = pattern.protocol() + ":", init.username = pattern.username();
  init.password = pattern.password(), init.hostname = pattern.hostname();
  init.port = pattern.port(), init.pathname = pattern.pathname();
  init.search = "?" + pattern.search(), init.hash = "#" + pattern.hash();
  // The standard's pattern-string generator can write a wildcard right before a wildcard
  // with a modifier ("*" then "**"), which reads back as one modified wildcard and may then
  // not parse: a component that does not compile again is no fault here.
  auto again = umbra::UrlPattern::create(init, options);
  if (!again) return;
  if (describe(*again) != describe(pattern)) {
    property_failed("a compiled pattern's components compile to others",
                    describe(pattern) + " -> " + describe(*again));
  }
}

template <class Input>
void check_match(const umbra::UrlPattern& pattern, const Input& input,
                 std::optional<std::string_view> base) {
  auto tested = pattern.test(input, base);
  auto executed = pattern.exec(input, base);
  if (tested.has_value() != executed.has_value()) property_failed("test() and exec() disagree on an error", "");
  if (tested && *tested != executed->has_value()) property_failed("test() and exec() disagree on a match", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned flags = data[0];
  const unsigned given = data[1] | (data[2] << 8);
  const auto parts = zintu_fuzz::fields(zintu_fuzz::as_text(data + 3, size - 3), '\0', 3);
  const umbra::UrlPatternOptions options{.ignore_case = (flags & 2) != 0};

  (void)umbra::UrlPattern::parse_constructor_string(parts[0]);
  auto pattern = (flags & 1) ? umbra::UrlPattern::create(make_init(parts[0], given), options)
                             : umbra::UrlPattern::create(parts[0], std::nullopt, options);
  if (!pattern) return 0;
  (void)pattern->has_regexp_groups();
  check_recompiles(*pattern, options);

  const std::string_view input = parts.size() > 1 ? parts[1] : std::string_view();
  const std::optional<std::string_view> base =
      parts.size() > 2 ? std::optional<std::string_view>(parts[2]) : std::nullopt;
  if (flags & 4) {
    check_match(*pattern, make_init(input, given), base);
  } else {
    check_match(*pattern, input, base);
    if (auto url = umbra::parse_url(input)) {
      auto executed = pattern->exec(*url);
      if (executed && pattern->test(*url) != executed->has_value()) {
        property_failed("test() and exec() of a URL disagree", url->href());
      }
    }
  }
  return 0;
}

// The URL parser on any input, optionally against a base: no crash, and every URL it
// gives back re-parses, on its own, to the same href.
// Input: the address, then optionally a NUL and a base address.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "umbra/url.hpp"

namespace {

void check_reparse(const umbra::Url& url) {
  const std::string href = url.href();
  auto again = umbra::parse_url(href);
  if (!again) zintu_fuzz::property_failed("a serialised URL does not parse", href);
  if (again->href() != href) {
    zintu_fuzz::property_failed("a serialised URL re-parses to another href", href + " -> " + again->href());
  }
  // Every getter answers.
  (void)url.origin(), (void)url.protocol(), (void)url.username(), (void)url.password();
  (void)url.host(), (void)url.hostname(), (void)url.port(), (void)url.pathname();
  (void)url.search(), (void)url.hash();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = zintu_fuzz::fields(zintu_fuzz::as_text(data, size), '\0', 2);
  auto url = umbra::parse_url(parts[0]);
  if (url) check_reparse(*url);
  if (parts.size() == 2) {
    auto base = umbra::parse_url(parts[1]);
    if (base) {
      check_reparse(*base);
      auto relative = umbra::parse_url(parts[0], &*base);
      if (relative) check_reparse(*relative);
    }
  }
  (void)umbra::domain_to_ascii(parts[0], false);
  (void)umbra::domain_to_ascii(parts[0], true);
  return 0;
}

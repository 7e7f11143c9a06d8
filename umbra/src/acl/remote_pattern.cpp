// The URL pattern of a remote grant origin.
#include <memory>
#include <string>

#include "umbra/acl.hpp"

namespace umbra {

Result<GrantOrigin::Remote> compile_remote_pattern(std::string_view text) {
  auto init = UrlPattern::parse_constructor_string(text);
  if (!init) {
    return fail("invalid URL pattern \"" + std::string(text) + "\": " + init.error().message);
  }
  // A pattern written as "https://host/" means the whole origin, whatever the path,
  // query or fragment.
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  // A port the text does not name matches any port. The constructor string reports an
  // unnamed port as "" (carried over from the named host), the same as an empty named
  // one; both are taken as not named.
  if (init->port && init->port->empty()) init->port.reset();
  // A named default port matches only URLs on the default port, where the port is "".
  if (init->port && init->protocol) {
    const auto port = default_port(*init->protocol);
    if (port && *init->port == std::to_string(*port)) init->port = std::string();
  }
  auto pattern = UrlPattern::create(*init);
  if (!pattern) {
    return fail("invalid URL pattern \"" + std::string(text) + "\": " + pattern.error().message);
  }
  return GrantOrigin::Remote{
      .pattern = std::make_shared<const UrlPattern>(std::move(*pattern)),
      .pattern_text = std::string(text),
  };
}

}  // namespace umbra

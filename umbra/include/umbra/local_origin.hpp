#pragma once
// The origin from which the shell serves its own pages. It belongs to the backend: the
// Linux backend serves them under its own scheme (umbra://localhost), a backend whose
// browser answers an http host itself would name that host. Only pages on exactly this
// origin are the shell's; the same name under another scheme or port is anyone's.
#include <cstdint>
#include <optional>
#include <string>

#include "umbra/url.hpp"

namespace umbra {

struct LocalOrigin {
  std::string scheme;  // lower case, as the URL parser writes it; "" when nothing is served
  std::string host;    // as the URL parser writes it
  std::optional<std::uint16_t> port;  // nullopt: the scheme's default port

  // Whether `url` lies on this origin: the same scheme, host and port, compared whole.
  // An empty origin contains nothing.
  bool contains(const Url& url) const;
};

}  // namespace umbra

#pragma once
// Canonicalisation of URL component text, as the URL parser would write it. Used as
// the encoding callbacks of pattern parsing and for init dictionaries given to
// test()/exec().
#include <optional>
#include <string>
#include <string_view>

#include "umbra/error.hpp"

namespace umbra::urlpattern {

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
Result<std::string> canonicalize_hostname(std::string_view value);
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
Result<std::string> canonicalize_port(std::string_view value);
Result<std::string> canonicalize_port_for_protocol(std::string_view value,
                                                   std::optional<std::string_view> protocol);
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

}  // namespace umbra::urlpattern

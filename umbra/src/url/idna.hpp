#pragma once
// Parts of domain to ASCII shared between its files.
#include <string_view>

#include "umbra/error.hpp"
#include "url/idna_overrides.hpp"

namespace umbra::url {

// CheckBidi over a processed domain (its labels in ASCII form): when one label holds a
// right-to-left code point, every label must satisfy the bidi rule (RFC 5893).
Result<void> check_bidi_domain(std::string_view ascii_domain);

// The bidi class of a code point.
IdnaBidiClass bidi_class(char32_t cp);

}  // namespace umbra::url

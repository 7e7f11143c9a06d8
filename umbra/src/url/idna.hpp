#pragma once
// Parts of domain to ASCII shared between its files.
#include <string_view>

#include "umbra/error.hpp"
#include "url/idna_overrides.hpp"

namespace umbra::url {

// Label rules over a processed domain (its labels in ASCII form): no label begins with a
// combining mark, and when one label holds a right-to-left code point, every label
// satisfies the bidi rule (RFC 5893).
Result<void> check_label_rules(std::string_view ascii_domain);

// The bidi class of a code point.
IdnaBidiClass bidi_class(char32_t cp);

}  // namespace umbra::url

#pragma once
// Splits a pattern string into tokens. Positions are byte offsets into the UTF-8 input.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/error.hpp"

namespace umbra::urlpattern {

enum class TokenType {
  open,            // {
  close,           // }
  regexp,          // (<regular expression>), value without the parentheses
  name,            // :<name>, value without the colon
  character,       // any other code point
  escaped_char,    // \<char>, value without the backslash
  other_modifier,  // ? or +
  asterisk,        // *
  end,             // end of input
  invalid_char,    // only produced by the lenient policy
};

struct Token {
  TokenType type = TokenType::invalid_char;
  std::size_t index = 0;  // byte offset of the token's first code point
  std::string_view value;  // points into the tokenized input, which outlives the tokens
};

// `strict` fails on malformed syntax; `lenient` turns it into invalid_char tokens
// (used by the constructor-string parser, which only looks for separators).
enum class TokenizePolicy { strict, lenient };

// The tokens point into `input`, which must outlive them.
Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

// Whether `cp` may start (`first`) or continue a group name: ECMAScript's
// IdentifierStart / IdentifierPart.
bool is_valid_name_code_point(char32_t cp, bool first);

}  // namespace umbra::urlpattern

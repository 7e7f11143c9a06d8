#pragma once
// Glob patterns for window labels: matched against the whole label, case-sensitively;
// `*`, `?` and `[...]` classes match any character, "/" and a leading "." included;
// "/" and "\" count as the same character.
#include <string>
#include <string_view>

#include "umbra/error.hpp"

namespace umbra {

class Glob {
 public:
  static Result<Glob> compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

  struct Token;  // defined by the implementation

 private:
  std::string text_;
  std::string program_;  // the compiled form; its encoding is the implementation's
};

}  // namespace umbra

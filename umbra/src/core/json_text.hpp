#pragma once
// A look at JSON text from outside before it is parsed. The parser itself works without
// recursion, but a parsed value is copied, compared and written out recursively, one
// stack frame per level: text nested deeper than any caller of ours needs is refused
// before it becomes a value.
#include <cstddef>
#include <string_view>

namespace umbra {

// Host-command arguments nest three or four levels, a window-state file two. At this
// depth a recursive copy or dump of a value takes a few tens of kilobytes of stack.
inline constexpr std::size_t kMaxJsonNesting = 128;

enum class JsonTextProblem {
  None,
  // A NUL byte: never part of JSON text, and the parser would take it for the end of
  // the input, so whatever follows it would go unread.
  NulByte,
  // Arrays and objects nested more than the limit (the outermost one is level 1).
  TooDeep,
};

// One pass over the bytes, without recursion. Brackets inside strings do not count.
// The text need not be valid JSON: for valid JSON the depth found is exact, and invalid
// JSON is refused by the parser anyway.
JsonTextProblem check_json_text(std::string_view text, std::size_t max_nesting = kMaxJsonNesting);

}  // namespace umbra

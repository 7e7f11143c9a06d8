#pragma once
// The batches that carry calls and answers between the page surface (page_internals.hpp)
// and the page bridge. Calls made in one task reach the bridge as one event, and answers
// that are ready together go back as one: the detail of each event is a string of records
//
//     <id>:<flag><length>:<payload>
//
// where <id> and <length> are decimal numbers without a leading zero (at most 15 digits),
// <flag> is one character and <length> counts the payload's UTF-16 units. A call's flag
// is its kind ("j": JSON text, "b": raw bytes, one character per byte) and its payload is
// "<name length>:<name><arguments>"; an answer's flag is "1" (the payload is the reply's
// JSON text) or "0" (the payload is the rejection text).
//
// A page can dispatch anything at the document, so each side reads a batch whole before it
// acts on any of it, and ignores a batch that is not well formed.
#include <string_view>

namespace umbra {

// A JavaScript expression: a function `(charCode, slice)` that takes the two string
// operations to use (called as charCode(text, index) and slice(text, from, to), so that
// the page surface can hand in the ones it took before any page script ran) and returns
//
//     read(text, flags, named, visit) -> true when `text` is a well-formed batch
//
// which checks that every flag is one of the characters of `flags` and, when `named`,
// that every payload starts with a name, and calls visit(id, flag, name, rest) for each
// record in order (name is "" unless `named`; rest is the payload after the name). It
// stops and answers false when visit returns false. It uses nothing of the global object.
extern const std::string_view kCallBatchReader;

}  // namespace umbra

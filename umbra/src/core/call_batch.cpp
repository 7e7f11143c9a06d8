// The reader of the call and answer batches.
#include "core/call_batch.hpp"

namespace umbra {

// The reader checks a whole batch before it calls visit for any record, so a record that is not
// well formed refuses the text without touching the records that follow it. Numbers are capped at
// 15 digits, which keeps number() exact in JavaScript's double arithmetic. For example,
// "7:j8:4:ping{}" has its id ending at index 1, flag "j" and a payload from 5 to 13. With `named`,
// the name runs from 7 to 11, so visit("7", "j", "ping", "{}") is called, and the reader then
// stops at the text's end, 13, and answers true.
const std::string_view kCallBatchReader = R"js((function (charCode, slice) {
  "use strict";
  // The index of the ":" that ends the decimal number starting at `from`, or -1 unless
  // there are 1 to 15 digits, without a leading zero, and then the ":".
  var numberEnd = function (text, from) {
    var at = from;
    while (at - from <= 15) {
      var digit = charCode(text, at) - 48;
      if (!(digit >= 0 && digit <= 9)) break;
      at++;
    }
    if (at === from || at - from > 15 || (at - from > 1 && charCode(text, from) === 48) ||
        charCode(text, at) !== 58) {
      return -1;
    }
    return at;
  };
  var number = function (text, from, to) {
    var value = 0;
    for (var i = from; i < to; i++) value = value * 10 + (charCode(text, i) - 48);
    return value;
  };
  return function (text, flags, named, visit) {
    if (typeof text !== "string" || text.length === 0) return false;
    var at = 0;
    while (at < text.length) {
      var idEnd = numberEnd(text, at);
      if (idEnd < 0) return false;
      var flag = charCode(text, idEnd + 1), known = false;
      for (var f = 0; f < flags.length; f++) {
        if (charCode(flags, f) === flag) known = true;
      }
      if (!known) return false;
      var lengthEnd = numberEnd(text, idEnd + 2);
      if (lengthEnd < 0) return false;
      var start = lengthEnd + 1, end = start + number(text, idEnd + 2, lengthEnd);
      if (end > text.length) return false;
      var name = "", rest = start;
      if (named) {
        var nameEnd = numberEnd(text, start);
        if (nameEnd < 0 || nameEnd >= end) return false;
        rest = nameEnd + 1 + number(text, start, nameEnd);
        if (rest > end) return false;
        name = slice(text, nameEnd + 1, rest);
      }
      if (visit(slice(text, at, idEnd), slice(text, idEnd + 1, idEnd + 2), name,
                slice(text, rest, end)) === false) {
        return false;
      }
      at = end;
    }
    return true;
  };
}))js";

}  // namespace umbra

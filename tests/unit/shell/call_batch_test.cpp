// The reader of the call and answer batches, run in a JavaScript engine of its own.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "core/call_batch.hpp"
#include "core/script_text.hpp"
#include "linux/gobject_ptr.hpp"

namespace {

using umbra::gtk::GObjectPtr;

class CallBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = GObjectPtr<JSCContext>::adopt(jsc_context_new());
    // The reader text is an expression for a function that takes a charCodeAt helper and a slice
    // helper and returns the reader, so it is wrapped in parentheses, called at once, and the
    // result is kept in the global `read` that every later evaluation in this context uses.
    eval("var read = (" + std::string(umbra::kCallBatchReader) +
         ")(function (t, i) { return t.charCodeAt(i); },"
         "  function (t, a, b) { return t.slice(a, b); });");
  }

  // Evaluates code in this test's own context and returns the result as text; a thrown exception
  // becomes a non-fatal failure naming the code and yields an empty string.
  std::string eval(const std::string& code) {
    auto value = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context_.get(), code.c_str(), -1));
    // jsc_context_get_exception returns a pointer the context keeps, which is why it is taken with
    // ref while the evaluation result is adopted.
    auto exception = GObjectPtr<JSCException>::ref(jsc_context_get_exception(context_.get()));
    if (exception) {
      ADD_FAILURE() << jsc_exception_get_message(exception.get()) << " in " << code;
      // Clearing the exception keeps it from being reported again after the next evaluation in the
      // same context.
      jsc_context_clear_exception(context_.get());
      return {};
    }
    // jsc_value_to_string returns a newly allocated copy that is released with g_free; a null
    // result becomes an empty string.
    char* text = jsc_value_to_string(value.get());
    std::string out(text ? text : "");
    g_free(text);
    return out;
  }

  // The records read from `batch` as JSON, or "false".
  std::string read(const std::string& batch, const char* flags, bool named) {
    return read_expression(umbra::js_string_literal(batch), flags, named);
  }
  // `batch` is spliced in as JavaScript source, so callers can pass values that are not strings.
  // Each visited record is collected as [id, flag, name, rest], and a falsy result from read
  // discards whatever was collected, so a refused batch yields "false" whether or not some records
  // were visited first.
  std::string read_expression(const std::string& batch, const char* flags, bool named) {
    return eval("(function () { var out = [];"
                "  var ok = read(" + batch + ", " + umbra::js_string_literal(flags) + ", " +
                (named ? "true" : "false") +
                ", function (id, flag, name, rest) { out.push([id, flag, name, rest]); });"
                "  return ok ? JSON.stringify(out) : 'false'; })()");
  }

 private:
  GObjectPtr<JSCContext> context_;
};

TEST_F(CallBatch, ReadsAnswersAndCallsRecordByRecord) {
  struct Case {
    const char* what;
    std::string batch;
    const char* flags;
    bool named;
    const char* records;
  };
  // Each record is the decimal id, a colon, the flag, the decimal length, a colon and that many
  // UTF-16 units of payload. In the named form the payload starts with a name length, a colon and
  // the name, and the rest follows: "7:j5:1:a{}" has payload "1:a{}", name "a" and rest "{}",
  // while "7:b9:7:abc:def" spends all nine units on the name "abc:def", leaving an empty rest.
  const Case cases[] = {
      {"one answer", "1:13:abc", "01", false, R"([["1","1","","abc"]])"},
      {"an empty reply", "12:00:", "01", false, R"([["12","0","",""]])"},
      {"two answers", "1:12:ab20:03:x:y", "01", false,
       R"([["1","1","","ab"],["20","0","","x:y"]])"},
      {"digits and colons in the payload", "3:15:1:2:3", "01", false, R"([["3","1","","1:2:3"]])"},
      {"a call", "7:j5:1:a{}", "jb", true, R"([["7","j","a","{}"]])"},
      {"a call without arguments", "7:b9:7:abc:def", "jb", true, R"([["7","b","abc:def",""]])"},
      {"a call with an empty name", "8:j4:0:{}", "jb", true, R"([["8","j","","{}"]])"},
      {"two calls", "1:j6:2:ab{}2:j8:3:cde\n:x", "jb", true,
       R"([["1","j","ab","{}"],["2","j","cde","\n:x"]])"},
      {"lengths count UTF-16 units", "4:13:\xc3\xa9\xf0\x9f\x98\x80", "01", false,
       "[[\"4\",\"1\",\"\",\"\xc3\xa9\xf0\x9f\x98\x80\"]]"},
      {"15-digit id", "123456789012345:10:", "01", false, R"([["123456789012345","1","",""]])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.batch, c.flags, c.named), c.records) << c.what;
  }
}

TEST_F(CallBatch, RefusesAMalformedBatchWhole) {
  struct Case {
    const char* what;
    std::string batch;
    bool named;
  };
  // The flag string "01" serves the unnamed form and "jb" the named one, so "j" in an unnamed
  // batch is a flag outside the allowed set. A length of 0 is accepted, but any longer length with
  // a leading zero is not, and ids and lengths stop at 15 digits.
  const Case cases[] = {
      {"empty", "", false},
      {"no flag", "1:", false},
      {"no length", "1:1", false},
      {"no colon after the length", "1:13abc", false},
      {"no id", ":13:abc", false},
      {"an id that is not a number", "a:13:abc", false},
      {"a signed id", "+1:13:abc", false},
      {"a space before the id", " 1:13:abc", false},
      {"an id with a leading zero", "01:13:abc", false},
      {"a 16-digit id", "1234567890123456:10:", false},
      {"an unknown flag", "1:x3:abc", false},
      {"a flag of the other side", "1:j3:abc", false},
      {"a length that is not a number", "1:1x:abc", false},
      {"a negative length", "1:1-3:abc", false},
      {"a fractional length", "1:11.0:a", false},
      {"a length with a leading zero", "1:103:abc", false},
      {"a 16-digit length", "1:11234567890123456:", false},
      {"a length past the end", "1:14:abc", false},
      {"a length past the end by far", "1:1999999999999999:abc", false},
      {"text after the last record", "1:13:abcX", false},
      {"a truncated second record", "1:13:abc2:1", false},
      {"a good record after a bad one", "1:x3:abc2:13:abc", false},
      {"a call without a name length", "1:j3:abc", true},
      {"a call whose name runs past the record", "1:j4:9:ab", true},
      {"a call whose name length has a leading zero", "1:j6:01:a{}", true},
      {"a call with an empty payload", "1:j0:", true},
      {"a name length past the record into the next", "1:j2:4:2:j4:0:{}", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.batch, c.named ? "jb" : "01", c.named), "false") << c.what;
  }
  // These are passed as JavaScript source, not as text; an array or a String object holding a
  // well-formed batch is refused just like a number, null or undefined.
  for (const char* value : {"42", "null", "undefined", "({})", "['1:13:abc']", "new String('1:13:abc')"}) {
    EXPECT_EQ(read_expression(value, "01", false), "false") << value;
  }
}

TEST_F(CallBatch, StopsWhenTheVisitorSaysSo) {
  // The visitor refuses the first record, so read stops there and returns false; seen ends at 1,
  // showing the second record was never visited.
  EXPECT_EQ(eval("var seen = 0; String(read('1:11:a2:11:b', '01', false,"
                 "  function () { seen++; return false; })) + seen"),
            "false1");
}

}  // namespace

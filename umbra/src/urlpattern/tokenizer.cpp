/*
 * Splits a URL-pattern string into tokens in one forward pass. run() decodes one code point at a
 * time from the UTF-8 input and dispatches on it. regexp() scans a whole parenthesised group, and
 * error() either fails (strict) or emits invalid_char (lenient). Tokens hold string_views into the
 * input, so the input must outlive them. The Tokenizer's index_, next_ and cp_ are shared by all
 * its helpers, and add() is the only place index_ advances. Name characters go through an ASCII
 * fast path, and non-ASCII code points are checked against PCRE2's Unicode property tables.
 */
#include "urlpattern/tokenizer.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include "urlpattern/utf8.hpp"

namespace umbra::urlpattern {
namespace {

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// One-code-point classifier built on PCRE2's Unicode tables (ID_Start / ID_Continue).
class CodePointClass {
 public:
  // A failed compile leaves code_ null, and then contains() answers false for every code point.
  explicit CodePointClass(const char* pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                              PCRE2_UTF, &error, &offset, nullptr));
  }
  // Encodes the single code point as UTF-8 and matches it against the ^...$-anchored pattern, so
  // only a one-code-point subject can match. Match data is created on each call, so calls share no
  // match state.
  bool contains(char32_t cp) const {
    if (!code_) return false;
    std::string text;
    append_utf8(text, cp);
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    if (!data) return false;
    return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                       0, data.get(), nullptr) >= 0;
  }

 private:
  std::unique_ptr<pcre2_code, CodeFree> code_;
};

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    const std::size_t size = input_.size();
    // Reserves one slot per input byte plus one for the end token.
    tokens_.reserve(size + 1);
    while (index_ < size) {
      seek_and_get_next(index_);
      if (cp_ == '*') {
        add_default(TokenType::asterisk);
        continue;
      }
      if (cp_ == '+' || cp_ == '?') {
        add_default(TokenType::other_modifier);
        continue;
      }
      if (cp_ == '\\') {
        // A trailing backslash has nothing to escape; in lenient mode the backslash alone becomes
        // invalid_char.
        if (next_ >= size) {
          if (auto r = error(next_, index_); !r) return std::unexpected(r.error());
          continue;
        }
        // The token keeps the backslash's offset, but its value is only the escaped code point:
        // "\+" at offset 0 gives index 0 and value "+".
        const std::size_t escaped_index = next_;
        get_next();
        add_with_default_length(TokenType::escaped_char, next_, escaped_index);
        continue;
      }
      if (cp_ == '{') {
        add_default(TokenType::open);
        continue;
      }
      if (cp_ == '}') {
        add_default(TokenType::close);
        continue;
      }
      if (cp_ == ':') {
        // Scans code points after the colon while they are valid name characters, checking the
        // first as a name start. For ":id/" at offset 0 the scan stops at '/', giving a name token
        // with value "id", and index_ moves to 3.
        std::size_t name_position = next_;
        const std::size_t name_start = name_position;
        while (name_position < size) {
          seek_and_get_next(name_position);
          if (!is_valid_name_code_point(cp_, name_position == name_start)) break;
          name_position = next_;
        }
        // With no valid name character, lenient mode turns just the colon into invalid_char and
        // resumes right after it.
        if (name_position <= name_start) {
          if (auto r = error(name_start, index_); !r) return std::unexpected(r.error());
          continue;
        }
        add_with_default_length(TokenType::name, name_position, name_start);
        continue;
      }
      if (cp_ == '(') {
        if (auto r = regexp(); !r) return std::unexpected(r.error());
        continue;
      }
      add_default(TokenType::character);
    }
    // The end token has an empty value at offset size.
    add_with_default_length(TokenType::end, index_, index_);
    return std::move(tokens_);
  }

 private:
  // Scans "(...)" from the current index; adds a regexp token or reports the error.
  Result<void> regexp() {
    const std::size_t size = input_.size();
    int depth = 1;
    std::size_t position = next_;
    const std::size_t start = position;
    bool failed = false;
    while (position < size) {
      seek_and_get_next(position);
      // Non-ASCII code points are rejected anywhere in the group, and so is a '?' right after the
      // opening parenthesis.
      if (cp_ > 0x7F || (position == start && cp_ == '?')) {
        failed = true;
        break;
      }
      // An escape also consumes the following code point, so an escaped ')' or '(' leaves depth
      // unchanged. A backslash at the end, or one escaping a non-ASCII code point, fails.
      if (cp_ == '\\') {
        if (next_ >= size) {
          failed = true;
          break;
        }
        get_next();
        if (cp_ > 0x7F) {
          failed = true;
          break;
        }
        position = next_;
        continue;
      }
      if (cp_ == ')') {
        if (--depth == 0) {
          position = next_;
          break;
        }
      } else if (cp_ == '(') {
        // A nested group must begin with '?', as in "(?:". next_ is rewound so the '?' is still
        // scanned as an ordinary code point on the next iteration.
        ++depth;
        if (next_ >= size) {
          failed = true;
          break;
        }
        const std::size_t temporary = next_;
        get_next();
        if (cp_ != '?') {
          failed = true;
          break;
        }
        next_ = temporary;
      }
      position = next_;
    }
    // Fails on a rejected code point, unclosed parentheses or an empty "()". In lenient mode only
    // the opening parenthesis becomes invalid_char, and scanning resumes inside the group.
    if (failed || depth != 0 || position - start - 1 == 0) return error(start, index_);
    // The value excludes both parentheses. For "(\d+)" at offset 0, start is 1 and the closing ')'
    // leaves position at 5, so the length 5 - 1 - 1 = 3 gives "\d+".
    add(TokenType::regexp, position, start, position - start - 1);
    return {};
  }

  // Decodes the code point at next_ into cp_ and moves next_ past its bytes; index_ is untouched.
  void get_next() {
    std::size_t length = 0;
    cp_ = decode_utf8(input_, next_, length);
    next_ += length;
  }
  void seek_and_get_next(std::size_t index) {
    next_ = index;
    get_next();
  }
  // Every token records index_, the start of what was scanned, as its offset, even when its value
  // starts later (names, escapes, regexps). index_ then jumps to next_position.
  void add(TokenType type, std::size_t next_position, std::size_t value_position,
           std::size_t value_length) {
    tokens_.push_back(Token{type, index_, input_.substr(value_position, value_length)});
    index_ = next_position;
  }
  void add_with_default_length(TokenType type, std::size_t next_position,
                               std::size_t value_position) {
    add(type, next_position, value_position, next_position - value_position);
  }
  void add_default(TokenType type) { add_with_default_length(type, next_, index_); }

  // Strict mode reports the offset of the token being scanned and changes no state. Lenient mode
  // emits invalid_char covering value_position to next_position and continues from next_position.
  Result<void> error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == TokenizePolicy::strict) {
      return fail("invalid pattern syntax at offset " + std::to_string(index_) + " in \"" +
                  excerpt(input_) + "\"");
    }
    add_with_default_length(TokenType::invalid_char, next_position, value_position);
    return {};
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_ = 0;
  char32_t cp_ = 0;
};

}  // namespace

bool is_valid_name_code_point(char32_t cp, bool first) {
  // Letters, '$' and '_' are accepted anywhere, and ASCII digits only after the first position.
  // Other ASCII is rejected without touching PCRE2.
  if (cp < 0x80) {
    const bool alpha = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    if (alpha || cp == '$' || cp == '_') return true;
    return !first && cp >= '0' && cp <= '9';
  }
  // U+FFFD is rejected outright, before any property lookup.
  if (cp == 0xFFFD) return false;
  // Both classifiers are compiled once, on the first non-ASCII lookup, and then reused.
  // Continuation also admits U+200C and U+200D.
  static const CodePointClass start("^\\p{ID_Start}$");
  static const CodePointClass part("^[\\p{ID_Continue}\\x{200C}\\x{200D}]$");
  return first ? start.contains(cp) : part.contains(cp);
}

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  // A fresh Tokenizer is built for each call, so no state carries over between inputs.
  return Tokenizer(input, policy).run();
}

}  // namespace umbra::urlpattern

// Regular expressions of URL patterns.
//
// Patterns carry ECMAScript regular expressions that are meant to be compiled with
// the "v" flag (plus "i" for ignoreCase). We compile them with PCRE2 (UTF mode), after
// a translation pass that parses the ECMAScript syntax and rewrites what PCRE2 reads
// differently. Known differences and how they are handled:
//
//  - Syntax is validated the ECMAScript "v" way: unknown escapes (\H, \m, \R, \Q ...),
//    PCRE2-only groups ((?R), (?|, (?>, (?#, (?P<, inline flags), lone "]", "{" or "}",
//    quantified assertions and unescaped "( ) [ ] { } / - |" inside classes are errors,
//    even where PCRE2 would accept them.
//  - "$" matches only at the very end (PCRE2_DOLLAR_ENDONLY); "^" only at the start.
//  - "." matches any code point but the ECMAScript line terminators (LF, CR, U+2028,
//    U+2029); PCRE2's "." would match CR, U+2028 and U+2029. Rewritten as a class.
//  - \s and \S use ECMAScript's white space set (which includes U+00A0, U+FEFF, the
//    U+2000 block ...); PCRE2's are ASCII. Rewritten as explicit classes. \d, \w, \b keep
//    their ASCII meaning in both. With ignoreCase, ECMAScript's \w also matches U+017F
//    and U+212A; PCRE2's does not (not handled).
//  - \v is a vertical tab in ECMAScript but a class in PCRE2: written as \x{0B}.
//    \0 becomes \x{0}; \xHH, \uHHHH, \u{H...} and surrogate pairs become \x{...}; a
//    lone surrogate is an error (PCRE2's UTF mode cannot hold one).
//  - Back references \N and \k<name> become \g{N} / \k<name>; one to a group that does
//    not exist is an error, as in ECMAScript.
//  - Class set operations of the "v" flag (nested classes, A--B, A&&B) have no PCRE2
//    10.42 syntax: they are rewritten with lookaheads, e.g. [A--B] as (?:(?!B)A).
//    String literals in classes (\q{...}) are not supported (error).
//  - \p{...}/\P{...}: "General_Category=X" / "gc=X" become X; other names go to PCRE2
//    as they are. PCRE2 matches property names loosely (case and "_" ignored), so a few
//    names ECMAScript rejects are accepted; properties of strings are not supported.
//  - Look-behind: PCRE2 10.42 requires each branch of a look-behind to have a fixed
//    length; ECMAScript allows any. Such patterns fail to compile.
//  - Group names: PCRE2 allows only ASCII letters, digits and "_" (32 at most) and no
//    duplicates; ECMAScript also allows "$", other identifier characters and
//    duplicates in different alternatives.
//  - Flag modifier groups ((?i:...), ECMAScript 2025) are not supported (error).
//  - Case-insensitive matching uses PCRE2's Unicode case folding, which may differ from
//    ECMAScript's simple case folding for a few code points. PCRE2 does not fold
//    property escapes (\p{Lu} stays upper case only under ignoreCase); ECMAScript does.
//  - An iteration of "?" or "*" that matches the empty string is rejected by
//    ECMAScript, so "(x)?" never captures ""; PCRE2 captures "". The only such groups
//    whose values are reported are the pattern's bare optional groups: the component
//    reports their empty captures as absent (see component.hpp). Group values inside a
//    user's regexp are not reported, and whether a match succeeds is the same (short of
//    a back reference to a group that captured "" in one engine and nothing in the other).
//  - Matching is bounded: a match limit and a depth limit stop catastrophic
//    backtracking; reaching one is an error value, never a hang.
#include "urlpattern/regexp.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "urlpattern/utf8.hpp"

namespace umbra::urlpattern {
namespace {

constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

// ECMAScript white space and line terminators, as the body of a PCRE2 class.
constexpr std::string_view kSpaceBody =
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    "\\x{205F}\\x{3000}\\x{FEFF}";
constexpr std::string_view kDot = "[^\\n\\r\\x{2028}\\x{2029}]";
constexpr std::string_view kAnyChar = "[\\s\\S]";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_syntax_char(char c) {
  return std::string_view("^$\\.*+?()[]{}|/").find(c) != std::string_view::npos;
}

std::string hex_escape(char32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(cp));
  return buffer;
}

// One operand of a class: either PCRE2 class-body text (`simple`) or an expression
// that matches exactly one code point.
struct ClassItem {
  bool simple = true;
  std::string text;
};

class Translator {
 public:
  Translator(std::string_view src, std::vector<unsigned>& unnamed) : src_(src), unnamed_(unnamed) {}

  Result<std::string> run() {
    prescan();
    if (auto r = disjunction(); !r) return std::unexpected(r.error());
    if (pos_ < src_.size()) return error("unmatched ')'");
    return std::move(out_);
  }

 private:
  std::unexpected<Error> error(std::string_view what) const {
    return fail("invalid regular expression /" + excerpt(src_) + "/: " + std::string(what) +
                " at offset " + std::to_string(pos_));
  }
  bool at(char c) const { return pos_ < src_.size() && src_[pos_] == c; }
  bool at(std::string_view s) const { return src_.substr(pos_, s.size()) == s; }

  // The '>' closing a group name that starts at `from`. Names are short (PCRE2 takes
  // 32 characters at most), so the search is bounded: no quadratic scans of hostile
  // input.
  std::size_t name_end(std::size_t from) const {
    const std::size_t end = src_.substr(0, std::min(src_.size(), from + 64)).find('>', from);
    return end;
  }

  // Counts the capturing groups and collects the group names, for back references.
  void prescan() {
    bool in_class = false;
    for (std::size_t i = 0; i < src_.size(); ++i) {
      const char c = src_[i];
      if (c == '\\') {
        ++i;
      } else if (in_class) {
        if (c == ']') in_class = false;
      } else if (c == '[') {
        in_class = true;
      } else if (c == '(') {
        if (i + 1 < src_.size() && src_[i + 1] == '?') {
          if (i + 2 < src_.size() && src_[i + 2] == '<' && i + 3 < src_.size() &&
              src_[i + 3] != '=' && src_[i + 3] != '!') {
            ++total_groups_;
            const std::size_t end = name_end(i + 3);
            if (end != std::string_view::npos) names_.insert(std::string(src_.substr(i + 3, end - i - 3)));
          }
        } else {
          ++total_groups_;
        }
      }
    }
  }

  Result<void> disjunction() {
    if (++nesting_ > 200) return error("too deeply nested");
    for (;;) {
      if (auto r = alternative(); !r) return r;
      if (!at('|')) break;
      out_ += '|';
      ++pos_;
    }
    --nesting_;
    return {};
  }

  Result<void> alternative() {
    while (pos_ < src_.size() && !at('|') && !at(')')) {
      if (auto r = term(); !r) return r;
    }
    return {};
  }

  Result<void> term() {
    const char c = src_[pos_];
    if (c == '^' || c == '$') {
      out_ += c;
      ++pos_;
      return no_quantifier();
    }
    if (at("\\b") || at("\\B")) {
      out_ += src_.substr(pos_, 2);
      pos_ += 2;
      return no_quantifier();
    }
    if (at("(?=") || at("(?!") || at("(?<=") || at("(?<!")) {
      const std::size_t head = src_[pos_ + 2] == '<' ? 4 : 3;
      out_ += src_.substr(pos_, head);
      pos_ += head;
      if (auto r = group_body(); !r) return r;
      return no_quantifier();
    }
    if (auto r = atom(); !r) return r;
    return quantifier();
  }

  Result<void> group_body() {
    if (auto r = disjunction(); !r) return r;
    if (!at(')')) return error("missing ')'");
    out_ += ')';
    ++pos_;
    return {};
  }

  Result<void> no_quantifier() {
    if (pos_ < src_.size() && std::string_view("*+?{").find(src_[pos_]) != std::string_view::npos) {
      return error("nothing to repeat");
    }
    return {};
  }

  Result<void> atom() {
    const char c = src_[pos_];
    switch (c) {
      case '.':
        out_ += kDot;
        ++pos_;
        return {};
      case '(':
        return group();
      case '[': {
        ++pos_;
        auto item = character_class();
        if (!item) return std::unexpected(item.error());
        out_ += item->text;
        return {};
      }
      case '\\':
        return atom_escape();
      case '*': case '+': case '?': case '{':
        return error("nothing to repeat");
      case ')': case ']': case '}':
        return error(std::string("lone '") + c + "'");
      default:
        break;
    }
    std::size_t length = 0;
    const char32_t cp = decode_utf8(src_, pos_, length);
    pos_ += length;
    append_literal(cp);
    return {};
  }

  void append_literal(char32_t cp) {
    if (cp < 0x80 && (is_alpha(static_cast<char>(cp)) || is_digit(static_cast<char>(cp)))) {
      out_ += static_cast<char>(cp);
    } else {
      out_ += hex_escape(cp);
    }
  }

  Result<void> group() {
    if (at("(?:")) {
      out_ += "(?:";
      pos_ += 3;
      return group_body();
    }
    if (at("(?<")) {
      const std::size_t end = name_end(pos_ + 3);
      if (end == std::string_view::npos) return error("unterminated group name");
      const std::string_view name = src_.substr(pos_ + 3, end - pos_ - 3);
      if (name.empty() || is_digit(name[0])) return error("invalid group name");
      for (const char n : name) {
        if (!is_alpha(n) && !is_digit(n) && n != '_') return error("unsupported group name");
      }
      if (!seen_names_.insert(std::string(name)).second) return error("duplicate group name");
      ++group_number_;
      out_ += "(?<";
      out_ += name;
      out_ += '>';
      pos_ = end + 1;
      return group_body();
    }
    if (at("(?")) return error("invalid group");
    unnamed_.push_back(++group_number_);
    out_ += '(';
    ++pos_;
    return group_body();
  }

  Result<void> quantifier() {
    if (pos_ >= src_.size()) return {};
    const char c = src_[pos_];
    if (c == '*' || c == '+' || c == '?') {
      out_ += c;
      ++pos_;
    } else if (c == '{') {
      std::size_t i = pos_ + 1;
      const std::size_t min_start = i;
      while (i < src_.size() && is_digit(src_[i])) ++i;
      if (i == min_start) return error("lone '{'");
      std::size_t max_start = 0;
      std::size_t max_end = 0;
      if (i < src_.size() && src_[i] == ',') {
        ++i;
        max_start = i;
        while (i < src_.size() && is_digit(src_[i])) ++i;
        max_end = i;
      }
      if (i >= src_.size() || src_[i] != '}') return error("incomplete quantifier");
      if (max_end > max_start) {
        unsigned long long lo = 0;
        unsigned long long hi = 0;
        std::from_chars(src_.data() + min_start, src_.data() + (max_start - 1), lo);
        std::from_chars(src_.data() + max_start, src_.data() + max_end, hi);
        if (lo > hi) return error("numbers out of order in quantifier");
      }
      out_ += src_.substr(pos_, i + 1 - pos_);
      pos_ = i + 1;
    } else {
      return {};
    }
    if (at('?')) {
      out_ += '?';
      ++pos_;
    }
    return no_quantifier();
  }

  // Reads hex digits at pos_; exactly `count` of them, or up to '}' when count is 0.
  std::optional<char32_t> read_hex(std::size_t count) {
    char32_t value = 0;
    std::size_t i = pos_;
    std::size_t n = 0;
    while (i < src_.size() && is_hex(src_[i]) && (count == 0 || n < count)) {
      const char h = src_[i];
      value = value * 16 + static_cast<char32_t>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
      if (value > 0x10FFFF) return std::nullopt;
      ++i, ++n;
    }
    if (n == 0 || (count != 0 && n != count)) return std::nullopt;
    pos_ = i;
    return value;
  }

  // A character escape (after the backslash has been read): its code point, or
  // nullopt when the escape is not a character escape.
  Result<std::optional<char32_t>> character_escape(bool in_class) {
    const char c = src_[pos_];
    switch (c) {
      case 'f': ++pos_; return char32_t{0x0C};
      case 'n': ++pos_; return char32_t{0x0A};
      case 'r': ++pos_; return char32_t{0x0D};
      case 't': ++pos_; return char32_t{0x09};
      case 'v': ++pos_; return char32_t{0x0B};
      case 'c':
        if (pos_ + 1 < src_.size() && is_alpha(src_[pos_ + 1])) {
          pos_ += 2;
          return static_cast<char32_t>(src_[pos_ - 1] % 32);
        }
        return error("invalid \\c escape");
      case '0':
        if (pos_ + 1 < src_.size() && is_digit(src_[pos_ + 1])) return error("invalid octal escape");
        ++pos_;
        return char32_t{0};
      case 'x': {
        ++pos_;
        auto v = read_hex(2);
        if (!v) return error("invalid \\x escape");
        return *v;
      }
      case 'u': {
        ++pos_;
        std::optional<char32_t> v;
        if (at('{')) {
          ++pos_;
          v = read_hex(0);
          if (!v || !at('}')) return error("invalid \\u{} escape");
          ++pos_;
        } else {
          v = read_hex(4);
          if (!v) return error("invalid \\u escape");
          if (*v >= 0xD800 && *v <= 0xDBFF && at("\\u")) {
            const std::size_t save = pos_;
            pos_ += 2;
            auto low = read_hex(4);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
              return 0x10000 + ((*v - 0xD800) << 10) + (*low - 0xDC00);
            }
            pos_ = save;
          }
        }
        if (*v >= 0xD800 && *v <= 0xDFFF) return error("lone surrogate");
        return *v;
      }
      case 'b':
        if (in_class) {
          ++pos_;
          return char32_t{0x08};
        }
        return std::optional<char32_t>{};
      case '-':
        if (in_class) {
          ++pos_;
          return char32_t{'-'};
        }
        return error("invalid escape");
      default:
        break;
    }
    if (is_syntax_char(c)) {
      ++pos_;
      return static_cast<char32_t>(c);
    }
    if (in_class && std::string_view("&!#%,:;<=>@`~").find(c) != std::string_view::npos) {
      ++pos_;
      return static_cast<char32_t>(c);
    }
    return std::optional<char32_t>{};
  }

  // \p{...} / \P{...} after the backslash; the PCRE2 form.
  Result<std::string> property_escape() {
    const char kind = src_[pos_];
    if (pos_ + 1 >= src_.size() || src_[pos_ + 1] != '{') return error("invalid property escape");
    const std::size_t end = src_.find('}', pos_ + 2);
    if (end == std::string_view::npos) return error("invalid property escape");
    std::string name(src_.substr(pos_ + 2, end - pos_ - 2));
    if (name.empty()) return error("invalid property escape");
    for (const char n : name) {
      if (!is_alpha(n) && !is_digit(n) && n != '_' && n != '=') return error("invalid property name");
    }
    for (std::string_view key : {"General_Category=", "gc="}) {
      if (name.starts_with(key)) name.erase(0, key.size());
    }
    pos_ = end + 1;
    return std::string("\\") + kind + "{" + name + "}";
  }

  Result<void> atom_escape() {
    ++pos_;
    if (pos_ >= src_.size()) return error("\\ at end of pattern");
    const char c = src_[pos_];
    if (c == 'd' || c == 'D' || c == 'w' || c == 'W') {
      out_ += '\\';
      out_ += c;
      ++pos_;
      return {};
    }
    if (c == 's' || c == 'S') {
      out_ += c == 's' ? "[" : "[^";
      out_ += kSpaceBody;
      out_ += ']';
      ++pos_;
      return {};
    }
    if (c == 'p' || c == 'P') {
      auto p = property_escape();
      if (!p) return std::unexpected(p.error());
      out_ += *p;
      return {};
    }
    if (c >= '1' && c <= '9') {
      std::size_t i = pos_;
      unsigned n = 0;
      while (i < src_.size() && is_digit(src_[i]) && n < 100000) n = n * 10 + (src_[i++] - '0');
      if (n > total_groups_) return error("invalid back reference");
      pos_ = i;
      out_ += "(?:\\g{" + std::to_string(n) + "})";
      return {};
    }
    if (c == 'k') {
      if (pos_ + 1 >= src_.size() || src_[pos_ + 1] != '<') return error("invalid named reference");
      const std::size_t end = name_end(pos_ + 2);
      if (end == std::string_view::npos) return error("invalid named reference");
      const std::string name(src_.substr(pos_ + 2, end - pos_ - 2));
      if (!names_.contains(name)) return error("invalid named reference");
      out_ += "\\k<" + name + ">";
      pos_ = end + 1;
      return {};
    }
    auto cp = character_escape(false);
    if (!cp) return std::unexpected(cp.error());
    if (!*cp) return error("invalid escape");
    append_literal(**cp);
    return {};
  }

  // One operand inside a class (after '[' has been consumed for nested classes).
  Result<ClassItem> class_operand(bool& is_character, char32_t& character) {
    is_character = false;
    if (at('[')) {
      ++pos_;
      auto nested = character_class();
      if (!nested) return std::unexpected(nested.error());
      return ClassItem{false, nested->text};
    }
    if (at('\\')) {
      ++pos_;
      if (pos_ >= src_.size()) return error("\\ at end of pattern");
      const char c = src_[pos_];
      if (c == 'd' || c == 'D' || c == 'w' || c == 'W') {
        ++pos_;
        return ClassItem{true, std::string("\\") + c};
      }
      if (c == 's') {
        ++pos_;
        return ClassItem{true, std::string(kSpaceBody)};
      }
      if (c == 'S') {
        ++pos_;
        return ClassItem{false, "[^" + std::string(kSpaceBody) + "]"};
      }
      if (c == 'p' || c == 'P') {
        auto p = property_escape();
        if (!p) return std::unexpected(p.error());
        return ClassItem{true, *p};
      }
      if (c == 'q') return error("class string literals are not supported");
      auto cp = character_escape(true);
      if (!cp) return std::unexpected(cp.error());
      if (!*cp) return error("invalid escape in class");
      is_character = true;
      character = **cp;
      return ClassItem{true, hex_escape(character)};
    }
    const char c = src_[pos_];
    if (std::string_view("(){}/-|").find(c) != std::string_view::npos) {
      return error(std::string("'") + c + "' must be escaped in a class");
    }
    if (pos_ + 1 < src_.size() && src_[pos_ + 1] == c &&
        std::string_view("&!#$%*+,.:;<=>?@^`~").find(c) != std::string_view::npos) {
      return error("reserved double punctuator in class");
    }
    std::size_t length = 0;
    character = decode_utf8(src_, pos_, length);
    pos_ += length;
    is_character = true;
    return ClassItem{true, hex_escape(character)};
  }

  // A class after its '['; consumes the closing ']'. Gives one-code-point matcher.
  Result<ClassItem> character_class() {
    if (++nesting_ > 200) return error("too deeply nested");
    const bool negate = at('^');
    if (negate) ++pos_;
    enum class Op { none, union_, subtract, intersect } op = Op::none;
    std::vector<ClassItem> operands;
    while (!at(']')) {
      if (pos_ >= src_.size()) return error("missing ']'");
      if (at("--") || at("&&")) {
        const Op this_op = at("--") ? Op::subtract : Op::intersect;
        if (operands.empty() || (op != Op::none && op != this_op) || (operands.size() > 1 && op == Op::none)) {
          return error("invalid set operation in class");
        }
        op = this_op;
        pos_ += 2;
        if (at(']')) return error("invalid set operation in class");
        bool is_char = false;
        char32_t ch = 0;
        auto operand = class_operand(is_char, ch);
        if (!operand) return std::unexpected(operand.error());
        operands.push_back(std::move(*operand));
        continue;
      }
      if (op == Op::subtract || op == Op::intersect) return error("invalid set operation in class");
      bool is_char = false;
      char32_t low = 0;
      auto operand = class_operand(is_char, low);
      if (!operand) return std::unexpected(operand.error());
      if (is_char && at('-') && !at("--")) {
        ++pos_;
        bool high_is_char = false;
        char32_t high = 0;
        auto upper = class_operand(high_is_char, high);
        if (!upper) return std::unexpected(upper.error());
        if (!high_is_char) return error("invalid class range");
        if (high < low) return error("range out of order in class");
        operand->text = hex_escape(low) + "-" + hex_escape(high);
      }
      operands.push_back(std::move(*operand));
    }
    ++pos_;  // ']'
    --nesting_;

    ClassItem result;
    if (op == Op::subtract || op == Op::intersect) {
      std::string expr = "(?:";
      for (std::size_t i = 1; i < operands.size(); ++i) {
        expr += op == Op::subtract ? "(?!" : "(?=";
        expr += as_expression(operands[i]);
        expr += ')';
      }
      expr += as_expression(operands[0]);
      expr += ')';
      result = ClassItem{false, expr};
    } else {
      std::string body;
      std::vector<std::string> others;
      for (auto& item : operands) {
        if (item.simple) body += item.text;
        else others.push_back(item.text);
      }
      if (others.empty()) {
        result = ClassItem{true, body};
      } else {
        std::string expr = "(?:";
        bool first = true;
        if (!body.empty()) {
          expr += "[" + body + "]";
          first = false;
        }
        for (auto& other : others) {
          if (!first) expr += '|';
          expr += other;
          first = false;
        }
        expr += ')';
        result = ClassItem{false, expr};
      }
    }
    // Render as a one-code-point expression.
    if (result.simple) {
      if (result.text.empty()) return ClassItem{false, negate ? std::string(kAnyChar) : "(?!)"};
      return ClassItem{false, (negate ? "[^" : "[") + result.text + "]"};
    }
    if (negate) return ClassItem{false, "(?:(?!" + result.text + ")" + std::string(kAnyChar) + ")"};
    return result;
  }

  static std::string as_expression(const ClassItem& item) {
    return item.simple ? "[" + item.text + "]" : item.text;
  }

  std::string_view src_;
  std::vector<unsigned>& unnamed_;
  std::string out_;
  std::size_t pos_ = 0;
  unsigned group_number_ = 0;
  unsigned total_groups_ = 0;
  int nesting_ = 0;
  std::set<std::string> names_;
  std::set<std::string> seen_names_;
};

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

pcre2_match_context* limited_context() {
  static const std::unique_ptr<pcre2_match_context, MatchContextFree> context = [] {
    std::unique_ptr<pcre2_match_context, MatchContextFree> c(pcre2_match_context_create(nullptr));
    if (c) {
      pcre2_set_match_limit(c.get(), kMatchLimit);
      pcre2_set_depth_limit(c.get(), kDepthLimit);
    }
    return c;
  }();
  return context.get();
}

std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "unknown PCRE2 error";
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

Result<std::string> translate_regexp(std::string_view source, std::vector<unsigned>& unnamed_groups) {
  unnamed_groups.clear();
  return Translator(source, unnamed_groups).run();
}

void Regexp::CodeFree::operator()(pcre2_real_code_8* code) const { pcre2_code_free(code); }

Result<Regexp> Regexp::compile(std::string_view source, bool ignore_case) {
  Regexp regexp;
  auto translated = translate_regexp(source, regexp.unnamed_groups_);
  if (!translated) return std::unexpected(translated.error());
  int error = 0;
  PCRE2_SIZE offset = 0;
  std::uint32_t flags = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
  if (ignore_case) flags |= PCRE2_CASELESS;
  regexp.code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()),
                                   translated->size(), flags, &error, &offset, nullptr));
  if (!regexp.code_) {
    return fail("invalid regular expression /" + excerpt(source) + "/: " + pcre2_message(error) +
                " at offset " + std::to_string(offset) + " of \"" + excerpt(*translated) + "\"");
  }
  return regexp;
}

Result<bool> Regexp::run(std::string_view subject, void* match_data) const {
  if (!match_data) return fail("out of memory");
  const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                             subject.size(), 0, 0, static_cast<pcre2_match_data*>(match_data),
                             limited_context());
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) return fail("regular expression match failed: " + pcre2_message(rc));
  return true;  // 0 is a match whose groups did not all fit the offsets vector
}

namespace {

// Match data reused by every match on its thread; patterns with more groups than it
// holds get their own for the call.
constexpr std::uint32_t kSharedPairs = 64;

using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

// Each thread's is made on its first match and owned by one list of the process, which
// frees them all at exit: a thread_local with a destructor of its own is torn down
// unreliably at a thread's end by the Windows runtime (it hung or crashed the program).
// A thread that ends leaves its one entry in the list.
pcre2_match_data* shared_match_data() {
  thread_local pcre2_match_data* const data = [] {
    MatchData made(pcre2_match_data_create(kSharedPairs, nullptr));
    pcre2_match_data* const raw = made.get();
    if (made) {
      static std::mutex mutex;
      static std::vector<MatchData> owned;
      const std::lock_guard lock(mutex);
      owned.push_back(std::move(made));
    }
    return raw;
  }();
  return data;
}

}  // namespace

std::uint32_t Regexp::capture_count() const {
  std::uint32_t count = 0;
  pcre2_pattern_info(code_.get(), PCRE2_INFO_CAPTURECOUNT, &count);
  return count;
}

Result<std::optional<Regexp::Groups>> Regexp::exec(std::string_view subject) const {
  std::unique_ptr<pcre2_match_data, MatchDataFree> own;
  pcre2_match_data* data = shared_match_data();
  if (!data || capture_count() + 1 > kSharedPairs) {
    own.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    data = own.get();
  }
  if (!data) return fail("out of memory");
  auto rc = run(subject, data);
  if (!rc) return std::unexpected(rc.error());
  if (!*rc) return std::optional<Groups>{};
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  const std::uint32_t pairs = pcre2_get_ovector_count(data);
  Groups groups;
  groups.reserve(unnamed_groups_.size());
  for (const unsigned number : unnamed_groups_) {
    if (number >= pairs || ovector[2 * number] == PCRE2_UNSET) {
      groups.emplace_back(std::nullopt);
    } else {
      groups.emplace_back(std::string(subject.substr(ovector[2 * number],
                                                     ovector[2 * number + 1] - ovector[2 * number])));
    }
  }
  return std::optional<Groups>(std::move(groups));
}

Result<bool> Regexp::test(std::string_view subject) const {
  // Without groups to report, one pair of offsets is enough.
  auto rc = run(subject, shared_match_data());
  if (!rc) return std::unexpected(rc.error());
  return *rc;
}

}  // namespace umbra::urlpattern

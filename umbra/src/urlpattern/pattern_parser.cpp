/*
 * Turns a strict token list into parts, and turns parts back into text in two forms. PatternParser
 * walks the tokens once, collecting adjacent fixed characters in pending_fixed_ and encoding them
 * as one part when a group, a name or the end interrupts them. Names, regexps and wildcards become
 * parts with an optional prefix, suffix and modifier. generate_regexp_and_names builds an anchored
 * regular expression with one capturing group per non-text part. generate_pattern_string writes
 * the parts as pattern text, adding braces and escapes where the plain form would read
 * differently.
 */
#include "urlpattern/pattern_parser.hpp"

#include <optional>

#include "urlpattern/tokenizer.hpp"
#include "urlpattern/utf8.hpp"

namespace umbra::urlpattern {
namespace {

constexpr std::string_view kFullWildcardRegexp = ".*";

// For example, delimiter "/" gives "[^\/]+?": one or more non-delimiter characters, matched
// lazily.
std::string segment_wildcard_regexp(const PatternOptions& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

std::string_view modifier_string(Modifier modifier) {
  switch (modifier) {
    case Modifier::zero_or_more: return "*";
    case Modifier::optional: return "?";
    case Modifier::one_or_more: return "+";
    case Modifier::none: break;
  }
  return "";
}

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const PatternOptions& options, EncodingCallback encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode) {}

  // Tries a character, then a name, then a regexp or wildcard. The character becomes the prefix of
  // a following group, or plain text when no group follows.
  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix = char_token ? std::string(char_token->value) : std::string();
        // Only the options' prefix character binds to the group. In the pathname "/:id" the "/"
        // becomes the prefix, while in "a:id" the "a" joins the preceding text.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_fixed_ += prefix;
          prefix.clear();
        }
        // Text before the group must become its own part first, so that parts stay in input order.
        if (auto r = flush_pending_fixed(); !r) return std::unexpected(r.error());
        const Token* modifier = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !r) {
          return std::unexpected(r.error());
        }
        continue;
      }
      const Token* fixed = char_token ? char_token : try_consume(TokenType::escaped_char);
      if (fixed) {
        pending_fixed_ += fixed->value;
        continue;
      }
      // A "{prefix name-or-regexp suffix}" group, with an optional modifier after the closing
      // brace.
      if (try_consume(TokenType::open)) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (!try_consume(TokenType::close)) return syntax_error("a group is not closed");
        const Token* modifier = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !r) {
          return std::unexpected(r.error());
        }
        continue;
      }
      if (auto r = flush_pending_fixed(); !r) return std::unexpected(r.error());
      // Any other token, such as a stray modifier or close, is an error reported at its offset.
      if (!try_consume(TokenType::end)) return syntax_error("unexpected token");
    }
    return std::move(parts_);
  }

 private:
  std::unexpected<Error> syntax_error(std::string_view what) const {
    // Reports the current token, or the last one when the index has run past the end.
    const Token& at = tokens_[index_ < tokens_.size() ? index_ : tokens_.size() - 1];
    return fail(std::string(what) + " at offset " + std::to_string(at.index));
  }

  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    if (const Token* t = try_consume(TokenType::other_modifier)) return t;
    return try_consume(TokenType::asterisk);
  }
  // A "*" after a name is left for try_consume_modifier, so ":id*" is a repeated named segment
  // rather than a name followed by a wildcard.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::regexp);
    if (!name_token && !t) t = try_consume(TokenType::asterisk);
    return t;
  }
  std::string consume_text() {
    std::string result;
    for (;;) {
      const Token* t = try_consume(TokenType::character);
      if (!t) t = try_consume(TokenType::escaped_char);
      if (!t) break;
      result += t->value;
    }
    return result;
  }

  // On an encoding error, pending_fixed_ is left as it was and the error propagates.
  Result<void> flush_pending_fixed() {
    if (pending_fixed_.empty()) return {};
    auto encoded = encode_(pending_fixed_);
    if (!encoded) return std::unexpected(encoded.error());
    pending_fixed_.clear();
    parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), Modifier::none, {}, {}, {}});
    return {};
  }

  Result<void> add_part(const std::string& prefix, const Token* name_token,
                        const Token* regexp_or_wildcard, const std::string& suffix,
                        const Token* modifier_token) {
    Modifier modifier = Modifier::none;
    if (modifier_token) {
      if (modifier_token->value == "?") modifier = Modifier::optional;
      else if (modifier_token->value == "*") modifier = Modifier::zero_or_more;
      else if (modifier_token->value == "+") modifier = Modifier::one_or_more;
    }
    // Here the suffix is always empty, because the first consume_text already took every text
    // token. So "/a{bc}d" becomes the single text "/abcd".
    if (!name_token && !regexp_or_wildcard && modifier == Modifier::none) {
      // A "{text}" group: plain text joined with its neighbours.
      pending_fixed_ += prefix;
      return {};
    }
    if (auto r = flush_pending_fixed(); !r) return r;
    if (!name_token && !regexp_or_wildcard) {
      // A "{text}?" group: optional or repeated fixed text.
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return std::unexpected(encoded.error());
      parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), modifier, {}, {}, {}});
      return {};
    }
    // A written regular expression equal to one of the wildcards' is that wildcard.
    std::string regexp_value;
    PartType type = PartType::regexp;
    if (!regexp_or_wildcard) {
      type = PartType::segment_wildcard;
    } else if (regexp_or_wildcard->type == TokenType::asterisk ||
               regexp_or_wildcard->value == kFullWildcardRegexp) {
      type = PartType::full_wildcard;
    } else if (regexp_or_wildcard->value == segment_wildcard_regexp(options_)) {
      type = PartType::segment_wildcard;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    std::string name;
    if (name_token) {
      name = std::string(name_token->value);
    } else {
      // Unnamed groups are numbered 0, 1, ... in order; fixed parts do not use a number.
      name = std::to_string(next_numeric_name_++);
    }
    // The check runs against every earlier part, numeric names included; fixed parts carry an
    // empty name.
    for (const Part& part : parts_) {
      if (part.name == name) return fail("duplicate group name \"" + name + "\"");
    }
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
    parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                          std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }

  std::vector<Token> tokens_;
  // This is a reference, so the options must outlive the parser, as they do in
  // parse_pattern_string.
  const PatternOptions& options_;
  EncodingCallback encode_;
  std::vector<Part> parts_;
  std::string pending_fixed_;
  std::size_t index_ = 0;
  unsigned next_numeric_name_ = 0;
};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The first code point of s, used to see whether the text after a name could continue that name.
char32_t first_code_point(std::string_view s) {
  std::size_t length = 0;
  return decode_utf8(s, 0, length);
}

}  // namespace

PatternOptions default_options() { return PatternOptions{"", "", false}; }
PatternOptions hostname_options() { return PatternOptions{".", "", false}; }
// Both strings are "/" here, so "/" serves as both delimiter and group prefix.
PatternOptions pathname_options() { return PatternOptions{"/", "/", false}; }

Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                               const PatternOptions& options,
                                               EncodingCallback encode) {
  auto tokens = tokenize(input, TokenizePolicy::strict);
  if (!tokens) return std::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

namespace {

// `input` with a backslash put before each character in `specials`.
std::string backslash_escaped(std::string_view input, std::string_view specials) {
  std::string result;
  result.reserve(input.size());
  for (const char c : input) {
    if (specials.find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

}  // namespace

// For example, "a.b" becomes "a\.b".
std::string escape_regexp_string(std::string_view input) {
  return backslash_escaped(input, ".+*?^${}()[]|/\\");
}

// Escapes only characters that pattern syntax gives meaning to, so text such as "a:b" is not read
// back as a name.
std::string escape_pattern_string(std::string_view input) {
  return backslash_escaped(input, "+*?:{}()\\");
}

// Every other grouping is non-capturing, so the names pushed below match the capturing groups one
// to one.
RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts,
                                         const PatternOptions& options) {
  RegexpAndNames out;
  std::string& result = out.regexp;
  result = "^";
  for (const Part& part : parts) {
    const std::string_view modifier = modifier_string(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        result += escape_regexp_string(part.value);
      } else {
        // Optional or repeated text, as in "{abc}?", becomes "(?:abc)?".
        result += "(?:" + escape_regexp_string(part.value) + ")";
        result += modifier;
      }
      continue;
    }
    out.names.push_back(part.name);
    std::string regexp_value = part.value;
    if (part.type == PartType::segment_wildcard) regexp_value = segment_wildcard_regexp(options);
    else if (part.type == PartType::full_wildcard) regexp_value = kFullWildcardRegexp;

    if (part.prefix.empty() && part.suffix.empty()) {
      if (part.modifier == Modifier::none || part.modifier == Modifier::optional) {
        result += "(" + regexp_value + ")";
        result += modifier;
      } else {
        // The modifier sits inside the capture, so a repeated group yields one capture covering
        // the whole run.
        result += "((?:" + regexp_value + ")";
        result += modifier;
        result += ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (part.modifier == Modifier::none || part.modifier == Modifier::optional) {
      result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")";
      result += modifier;
      continue;
    }
    // A repeated group with a prefix or suffix captures all repetitions together with the
    // separators between them. In the pathname, ":id+" gives
    // "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))", and "/a/b" captures "a/b". For zero_or_more the
    // whole group is made optional.
    result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix + "(?:" +
              regexp_value + "))*)" + suffix + ")";
    if (part.modifier == Modifier::zero_or_more) result += "?";
  }
  result += "$";
  return out;
}

std::string generate_pattern_string(const std::vector<Part>& parts,
                                    const PatternOptions& options) {
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        result += escape_pattern_string(part.value);
        continue;
      }
      result += "{" + escape_pattern_string(part.value) + "}";
      result += modifier_string(part.modifier);
      continue;
    }
    // Numeric names were assigned to unnamed groups and are not written back.
    const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A named segment wildcard is braced when it is directly followed by text that could continue
    // the name, or by an unnamed group. Otherwise ":id" then "x" would read back as ":idx", and
    // ":id" then "(\d+)" as one group.
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == Modifier::none && next && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        needs_grouping = !next->value.empty() &&
                         is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needs_grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
      }
    }
    // A part with no prefix that follows text ending in the prefix character is braced. So "/a/"
    // then ":id" writes "/a/{:id}", and the "/" is not read back as the group's prefix.
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::fixed_text && !previous->value.empty() &&
        !options.prefix.empty() && previous->value.back() == options.prefix[0]) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::full_wildcard) {
      // "*" is written only where it cannot be read as the modifier of the group before it.
      // Directly after an unbraced, unmodified group it becomes "(.*)" instead.
      if (!custom_name && (!previous || previous->type == PartType::fixed_text ||
                           previous->modifier != Modifier::none || needs_grouping ||
                           !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(";
        result += kFullWildcardRegexp;
        result += ")";
      }
    }
    // A suffix that starts with a name character gets a backslash so it does not lengthen the
    // name: ":id" with suffix "x" writes "{:id\x}".
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace umbra::urlpattern

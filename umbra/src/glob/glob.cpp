// Glob patterns for window and browser labels.
//
// A pattern is compiled once into a small byte program and matched against whole
// labels. Characters are Unicode scalar values decoded from UTF-8 (a byte that does
// not start a valid sequence counts as one character of its own), so `?` matches one
// character, not one byte. "/" and "\" are the same character everywhere: in literal
// text, in classes and in the label.
//
// Program encoding (all numbers little-endian):
//   'T' n:u32 bytes[n]   literal text ("\" already rewritten to "/")
//   '?'                  any one character
//   '*'                  any run of characters, the empty run included
//   '[' neg:u8 n:u16 (lo:u32 hi:u32)*n   a class of n inclusive ranges
#include "umbra/glob.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "url/utf8.hpp"

namespace umbra {

struct Glob::Token {
  enum class Kind : char { Text = 'T', One = '?', Any = '*', Class = '[' };
};

namespace {

constexpr std::uint32_t kInvalidBase = 0x110000;  // invalid bytes map above Unicode

// Decodes one character at `pos`, advancing it. Invalid or truncated sequences yield
// one byte, mapped outside the Unicode range so that no class range can contain it.
std::uint32_t next_char(std::string_view s, std::size_t& pos) {
  const auto d = url::decode_utf8(s, pos);
  if (!d.valid) return kInvalidBase + static_cast<unsigned char>(s[pos++]);
  pos += d.length;
  return d.code_point;
}

constexpr std::uint32_t fold_separator(std::uint32_t c) { return c == '\\' ? '/' : c; }

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_u16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
std::uint32_t get_u32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
std::uint16_t get_u16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                    (static_cast<unsigned char>(p[1]) << 8));
}

struct Range {
  std::uint32_t lo;
  std::uint32_t hi;
};

// Parses the class that starts after the "[" at `pos`; on success `pos` is past "]".
Result<std::string> compile_class(std::string_view pattern, std::size_t& pos) {
  const std::size_t open = pos - 1;
  bool negated = false;
  if (pos < pattern.size() && (pattern[pos] == '!' || pattern[pos] == '^')) {
    negated = true;
    ++pos;
  }
  std::vector<Range> ranges;
  bool first = true;  // a "]" right after "[" (or "[!") is a member, not the end
  for (;;) {
    if (pos >= pattern.size()) {
      return fail("invalid glob pattern \"" + std::string(pattern) +
                  "\": the character class opened at offset " + std::to_string(open) +
                  " is not closed");
    }
    if (pattern[pos] == ']' && !first) {
      ++pos;
      break;
    }
    first = false;
    const std::uint32_t lo = next_char(pattern, pos);
    std::uint32_t hi = lo;
    // "a-z" is a range; a "-" first or right before the closing "]" is itself a member.
    if (pos + 1 < pattern.size() && pattern[pos] == '-' && pattern[pos + 1] != ']') {
      ++pos;
      hi = next_char(pattern, pos);
      if (hi < lo) {
        return fail("invalid glob pattern \"" + std::string(pattern) +
                    "\": the range in the character class opened at offset " +
                    std::to_string(open) + " runs backwards");
      }
    }
    ranges.push_back({lo, hi});
  }
  if (ranges.size() > 0xFFFF) {
    return fail("invalid glob pattern \"" + std::string(pattern) + "\": character class too large");
  }
  std::string out;
  out.push_back(static_cast<char>(Glob::Token::Kind::Class));
  out.push_back(negated ? 1 : 0);
  put_u16(out, static_cast<std::uint16_t>(ranges.size()));
  for (const auto& r : ranges) {
    put_u32(out, r.lo);
    put_u32(out, r.hi);
  }
  return out;
}

bool class_contains(const char* p, std::uint16_t n, std::uint32_t c) {
  for (std::uint16_t i = 0; i < n; ++i, p += 8) {
    if (get_u32(p) <= c && c <= get_u32(p + 4)) return true;
  }
  return false;
}

// Matches one class at program offset `pc` (pointing at its tag) against `c`, and
// gives the offset after it.
bool match_class(const std::string& program, std::size_t& pc, std::uint32_t c) {
  const bool negated = program[pc + 1] != 0;
  const std::uint16_t n = get_u16(program.data() + pc + 2);
  const char* ranges = program.data() + pc + 4;
  pc += 4 + 8 * static_cast<std::size_t>(n);
  bool member = class_contains(ranges, n, c);
  if (!member && (c == '/' || c == '\\')) {
    member = class_contains(ranges, n, c == '/' ? '\\' : '/');
  }
  return member != negated;
}

bool same_byte(char pattern_byte, char label_byte) {
  return pattern_byte == label_byte || (pattern_byte == '/' && label_byte == '\\');
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
  Glob glob;
  glob.text_ = std::string(pattern);
  std::string& program = glob.program_;
  std::string text;
  auto flush_text = [&] {
    if (text.empty()) return;
    program.push_back(static_cast<char>(Token::Kind::Text));
    put_u32(program, static_cast<std::uint32_t>(text.size()));
    program += text;
    text.clear();
  };
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const char c = pattern[pos];
    if (c == '*') {
      flush_text();
      ++pos;
      // Runs of "*" mean the same as one.
      if (program.empty() || program.back() != static_cast<char>(Token::Kind::Any)) {
        program.push_back(static_cast<char>(Token::Kind::Any));
      }
    } else if (c == '?') {
      flush_text();
      ++pos;
      program.push_back(static_cast<char>(Token::Kind::One));
    } else if (c == '[') {
      flush_text();
      ++pos;
      auto cls = compile_class(pattern, pos);
      if (!cls) return std::unexpected(cls.error());
      program += *cls;
    } else {
      text.push_back(c == '\\' ? '/' : c);
      ++pos;
    }
  }
  flush_text();
  return glob;
}

bool Glob::matches(std::string_view label) const {
  const std::string& program = program_;
  std::size_t pc = 0;
  std::size_t li = 0;
  // The most recent "*": where its program continues and where in the label it would
  // resume when what follows fails. One remembered "*" is enough: a later "*" can
  // absorb whatever an earlier one would have.
  std::size_t star_pc = std::string::npos;
  std::size_t star_li = 0;
  for (;;) {
    if (pc < program.size()) {
      const auto kind = static_cast<Token::Kind>(program[pc]);
      if (kind == Token::Kind::Any) {
        star_pc = ++pc;
        star_li = li;
        continue;
      }
      if (li < label.size()) {
        bool ok = false;
        std::size_t next_pc = pc;
        std::size_t next_li = li;
        switch (kind) {
          case Token::Kind::Text: {
            const std::uint32_t n = get_u32(program.data() + pc + 1);
            const char* t = program.data() + pc + 5;
            if (label.size() - li >= n) {
              ok = true;
              for (std::uint32_t i = 0; i < n; ++i) {
                if (!same_byte(t[i], label[li + i])) {
                  ok = false;
                  break;
                }
              }
            }
            next_pc = pc + 5 + n;
            next_li = li + n;
            break;
          }
          case Token::Kind::One:
            next_char(label, next_li);
            next_pc = pc + 1;
            ok = true;
            break;
          case Token::Kind::Class: {
            const std::uint32_t c = fold_separator(next_char(label, next_li));
            ok = match_class(program, next_pc, c);
            break;
          }
          case Token::Kind::Any:
            break;
        }
        if (ok) {
          pc = next_pc;
          li = next_li;
          continue;
        }
      }
    } else if (li == label.size()) {
      return true;
    }
    // Mismatch: let the last "*" take one more character and retry after it.
    if (star_pc == std::string::npos || star_li >= label.size()) return false;
    next_char(label, star_li);
    pc = star_pc;
    li = star_li;
  }
}

}  // namespace umbra

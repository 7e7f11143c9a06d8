// Semantic Versioning 2.0.0: parse and format.
#include "umbra/version.hpp"

#include <limits>

namespace umbra {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Identifier characters are ASCII letters, digits and the hyphen only; any other byte, including
// non-ASCII ones, ends an identifier, and the caller decides whether that byte is a separator or
// an error.
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Every message quotes the whole input, e.g. parsing "1.x.0" gives: invalid semantic version
// "1.x.0": expected a number for the minor version.
Error error_at(std::string_view text, std::string_view what) {
  return Error{"invalid semantic version \"" + std::string(text) + "\": " + std::string(what)};
}

// Reads a numeric part at `pos`: digits without a leading zero, within 64 bits.
Result<std::uint64_t> read_number(std::string_view text, std::size_t& pos, std::string_view name) {
  const std::size_t start = pos;
  std::uint64_t value = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    const auto digit = static_cast<std::uint64_t>(text[pos] - '0');
    // The overflow test runs before the multiply: value * 10 + digit fits exactly when value <=
    // (max - digit) / 10. With value 1844674407370955161, digit 5 passes and yields the maximum
    // 18446744073709551615, while digit 6 is rejected.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return std::unexpected(error_at(text, std::string(name) + " does not fit in 64 bits"));
    }
    value = value * 10 + digit;
    ++pos;
  }
  // No digit at all (end of text, a letter, a sign or a dot at `pos`) is an error, never a zero.
  if (pos == start) {
    return std::unexpected(error_at(text, "expected a number for the " + std::string(name)));
  }
  // A lone "0" is accepted, but "01" or "007" is rejected even though it would parse. The check
  // comes after the loop, so an overlong number with a leading zero reports the overflow first.
  if (text[start] == '0' && pos - start > 1) {
    return std::unexpected(error_at(text, std::string(name) + " has a leading zero"));
  }
  return value;
}

// Reads dot-separated identifiers at `pos`. Numeric pre-release
// identifiers may not have leading zeros; build identifiers may.
Result<std::vector<std::string>> read_identifiers(std::string_view text, std::size_t& pos,
                                                  bool pre_release) {
  std::vector<std::string> out;
  const std::string_view what = pre_release ? "pre-release" : "build metadata";
  // Each pass reads one identifier. A dot loops on to the next one; anything else returns what was
  // read and leaves `pos` on that byte for the caller.
  for (;;) {
    const std::size_t start = pos;
    bool numeric = true;
    while (pos < text.size() && is_identifier_char(text[pos])) {
      // `numeric` stays true only while every byte is a digit, so "0a" is alphanumeric and may
      // start with zero, while "00" is numeric.
      numeric = numeric && is_digit(text[pos]);
      ++pos;
    }
    // This catches "1.0.0-", "1.0.0-a..b" and a trailing dot such as "1.0.0+x." alike.
    if (pos == start) {
      return std::unexpected(error_at(text, "empty " + std::string(what) + " identifier"));
    }
    const std::string_view ident = text.substr(start, pos - start);
    // A lone "0" is a valid numeric identifier. Build metadata never gets this check, so
    // "1.0.0+007" parses.
    if (pre_release && numeric && ident.size() > 1 && ident[0] == '0') {
      return std::unexpected(
          error_at(text, "numeric pre-release identifier \"" + std::string(ident) +
                             "\" has a leading zero"));
    }
    out.emplace_back(ident);
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      continue;
    }
    return out;
  }
}

}  // namespace

// The order is strict: major.minor.patch, then an optional -pre, then an optional +build. `pos` is
// threaded through every reader, so each one starts where the previous one stopped.
Result<Version> Version::parse(std::string_view text) {
  Version v;
  std::size_t pos = 0;
  auto major = read_number(text, pos, "major version");
  if (!major) return std::unexpected(major.error());
  if (pos >= text.size() || text[pos] != '.') {
    return std::unexpected(error_at(text, "expected \".\" after the major version"));
  }
  ++pos;
  auto minor = read_number(text, pos, "minor version");
  if (!minor) return std::unexpected(minor.error());
  if (pos >= text.size() || text[pos] != '.') {
    return std::unexpected(error_at(text, "expected \".\" after the minor version"));
  }
  ++pos;
  auto patch = read_number(text, pos, "patch version");
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  // A pre-release is read only directly after the patch number. After a '+', any later hyphen is
  // part of a build identifier, because '-' is an identifier character.
  if (pos < text.size() && text[pos] == '-') {
    ++pos;
    auto pre = read_identifiers(text, pos, true);
    if (!pre) return std::unexpected(pre.error());
    v.pre = std::move(*pre);
  }
  if (pos < text.size() && text[pos] == '+') {
    ++pos;
    auto build = read_identifiers(text, pos, false);
    if (!build) return std::unexpected(build.error());
    v.build = std::move(*build);
  }
  // Whatever a reader stopped on ends up here. For example, "1.2.3-a+b+c" fails at the second '+',
  // at byte offset 9.
  if (pos != text.size()) {
    return std::unexpected(error_at(text, "unexpected character at offset " + std::to_string(pos)));
  }
  return v;
}

// The inverse of parse: empty `pre` and `build` emit nothing, and identifiers are kept verbatim,
// so any text that parse accepted prints back unchanged.
std::string Version::to_string() const {
  std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  for (std::size_t i = 0; i < pre.size(); ++i) {
    // The first identifier of a section gets that section's sign; later ones get a dot.
    out += i == 0 ? '-' : '.';
    out += pre[i];
  }
  for (std::size_t i = 0; i < build.size(); ++i) {
    out += i == 0 ? '+' : '.';
    out += build[i];
  }
  return out;
}

}  // namespace umbra

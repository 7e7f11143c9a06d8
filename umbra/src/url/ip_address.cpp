// IPv4 and IPv6 addresses in URL hosts: parsing all the number forms browsers accept,
// and the canonical serialisations.
#include <charconv>

#include "url/basic_parser.hpp"
#include "url/utf8.hpp"

namespace umbra::url {
namespace {

// Once a part's value reaches 2^40 it stops growing. That keeps value * radix + digit below 2^44,
// so a uint64 never wraps. 2^40 is above the largest limit in parse_ipv4 (2^32), so a saturated
// part always fails the range check there.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;  // above any valid value

// One dot-separated part: decimal, octal with a leading "0", hex with "0x"/"0X".
// Values too large saturate; they are rejected later by the range checks.
bool parse_ipv4_number(std::string_view input, std::uint64_t& out) {
  // An empty part, as in "1..2", is not a number. "0x" alone leaves an empty digit string after
  // its prefix and so yields 0.
  if (input.empty()) return false;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // A lone "0" stays decimal. "010" is read in octal as 8, and "08" fails because 8 is not below
    // the radix.
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : input) {
    const int digit = hex_value(c);
    // hex_value accepts a-f whatever the radix, so the extra is_ascii_digit test keeps letters out
    // of decimal and octal parts.
    if (digit < 0 || static_cast<unsigned>(digit) >= radix || (radix != 16 && !is_ascii_digit(c))) {
      return false;
    }
    if (value < kSaturated) value = value * radix + static_cast<unsigned>(digit);
  }
  out = value;
  return true;
}

}  // namespace

bool ends_in_a_number(std::string_view input) {
  // The last label, ignoring one trailing empty label.
  if (!input.empty() && input.back() == '.') {
    // "." alone leaves no label to test.
    if (input.size() == 1) return false;
    input.remove_suffix(1);
  }
  const auto dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // Every number form (decimal, "0x" hex, octal) starts with a digit.
  if (last.empty() || !is_ascii_digit(last[0])) return false;
  // A last label made only of digits counts even when it is out of range ("999"). parse_ipv4 then
  // rejects the host instead of it being treated as a domain.
  bool all_digits = true;
  for (const char c : last) all_digits = all_digits && is_ascii_digit(c);
  if (all_digits) return true;
  std::uint64_t ignored = 0;
  // Labels such as "0x1f" count. "1a" or "0x1g" fail to parse, so the host stays a domain.
  return parse_ipv4_number(last, ignored);
}

Result<std::uint32_t> parse_ipv4(std::string_view input) {
  std::uint64_t numbers[4];
  std::size_t count = 0;
  // Only one trailing dot is dropped. "1.2.3.4." parses, but "1.2.3.4.." leaves an empty last part
  // that fails.
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const auto dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // This is checked before numbers[count] is written, so a fifth part is refused without
    // indexing past the four-element array.
    if (count == 4) return fail("IPv4 address with more than four parts");
    if (!parse_ipv4_number(part, numbers[count])) return fail("invalid IPv4 address part");
    ++count;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return fail("IPv4 address part out of range");
  }
  // The last part fills the bytes the earlier parts leave. With count 3 the limit is 2^16, and
  // "1.2.3" becomes 1<<24 | 2<<16 | 3, that is 1.2.0.3.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return fail("IPv4 address out of range");
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  out.reserve(15);
  for (int shift = 24; shift >= 0; shift -= 8) {
    char buf[4];
    // Four bytes hold the up to three digits of one byte value.
    const auto r = std::to_chars(buf, buf + sizeof buf, (address >> shift) & 0xFF);
    out.append(buf, r.ptr);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  // compress holds the piece index where the "::" gap starts, or -1 while none has been seen.
  int compress = -1;
  std::size_t p = 0;
  // at returns -1 past the end, so lookahead needs no separate bounds checks.
  const auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
  // A leading "::" is consumed whole here, so the loop below only ever sees a single colon where a
  // compression starts.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail("IPv6 address starts with a single colon");
    p += 2;
    ++piece;
    compress = static_cast<int>(piece);
  }
  while (at(p) != -1) {
    if (piece == 8) return fail("IPv6 address with too many pieces");
    // A colon at the start of a piece is the second colon of "::", because the previous piece's
    // colon was already consumed.
    if (at(p) == ':') {
      if (compress != -1) return fail("IPv6 address with more than one compression");
      ++p;
      ++piece;
      compress = static_cast<int>(piece);
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits are read. A fifth is left in place and then rejected as an invalid
    // code point.
    while (length < 4 && at(p) != -1 && is_ascii_hex_digit(static_cast<char>(at(p)))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail("IPv6 address with an empty IPv4 part");
      // The digits just read were the first decimal number of an embedded IPv4 address, so they
      // are read again in decimal.
      p -= length;
      // The IPv4 tail needs two pieces, so it must start at piece 6 or earlier.
      if (piece > 6) return fail("IPv6 address with an IPv4 part too late");
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail("invalid IPv4 part in IPv6 address");
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) {
          return fail("invalid IPv4 part in IPv6 address");
        }
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return fail("IPv4 part with a leading zero in IPv6 address");
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return fail("IPv4 part out of range in IPv6 address");
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail("IPv4 part in IPv6 address too short");
      break;
    } else if (at(p) == ':') {
      ++p;
      // A trailing single colon, as in "1::2:", is refused.
      if (at(p) == -1) return fail("IPv6 address ends with a colon");
    } else if (at(p) != -1) {
      return fail("invalid code point in IPv6 address");
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // The pieces read after the gap move to the end. For "1::2", piece is 2 and compress is 1, so
    // address[1] swaps into address[7], giving 1:0:0:0:0:0:0:2.
    std::size_t swaps = piece - static_cast<std::size_t>(compress);
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[static_cast<std::size_t>(compress) + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail("IPv6 address too short");
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is compressed to "::".
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    if (address[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out;
  out.reserve(39);
  for (int i = 0; i < 8; ++i) {
    // The previous piece already wrote its colon, so one more makes "::"; at index 0 both colons
    // are written here. A run that reaches the end leaves the output ending in "::", as in "1::".
    if (i == compress) {
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    char buf[5];
    // Lowercase hex without leading zeros, at most four digits in buf.
    const auto r = std::to_chars(buf, buf + sizeof buf, address[static_cast<std::size_t>(i)], 16);
    out.append(buf, r.ptr);
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace umbra::url

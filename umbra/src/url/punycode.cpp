// Punycode (RFC 3492) for the labels of international domain names.
#include "url/punycode.hpp"

#include "url/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace umbra::url {
namespace {

// RFC 3492 parameters. kInitialN, 128, is the first non-ASCII code point.
constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint32_t kInitialBias = 72, kInitialN = 128;
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
// The cap is 2^26 steps. With two distinct non-ASCII code points, inputs longer than 2^25 are
// refused.
constexpr std::size_t kMaxEncodeSteps = std::size_t{1} << 26;

// The first delta is damped by 700 and later ones are halved. Each is then scaled up by the count
// of code points handled so far.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

std::uint32_t decode_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  // kBase (36) marks a byte that is not a Punycode digit, and callers test digit >= kBase.
  return kBase;
}

// Clamps k - bias into [1, 26], giving the threshold for the digit at position k.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view input) {
  // The encoder passes over the whole input once per distinct non-ASCII code point;
  // refuse inputs (only hostile ones: DNS labels are at most 63 bytes) whose encoding
  // would take billions of steps.
  std::u32string distinct;
  for (const char32_t c : input) {
    if (c >= 0x80) distinct.push_back(c);
  }
  std::sort(distinct.begin(), distinct.end());
  const auto unique_count = static_cast<std::size_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
  // Compares input.size() * unique_count with kMaxEncodeSteps, written as a division so that the
  // product cannot overflow.
  if (unique_count > 0 && input.size() > kMaxEncodeSteps / unique_count) return std::nullopt;
  std::string out;
  for (const char32_t c : input) {
    if (c < 0x80) out.push_back(static_cast<char>(c));
  }
  const auto basic = static_cast<std::uint32_t>(out.size());
  std::uint32_t handled = basic;
  // The "-" separates the basic code points from the encoded deltas, and is left out when there
  // are no basic code points.
  if (basic > 0) out.push_back('-');
  std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  while (handled < input.size()) {
    std::uint32_t m = kMax;
    for (const char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    // Refuses when delta + (m - n) * (handled + 1) would pass 2^32 - 1.
    if ((m - n) > (kMax - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (const char32_t c : input) {
      if (c < n && ++delta == 0) return std::nullopt;
      if (c == n) {
        // Example: "ü" (0xFC) gives delta 124. q = 124 emits 't' (1 + 123 % 35 = 19) and q becomes
        // 3. That emits 'd' and q becomes 0. At k 108 the threshold is 26, so the final digit 'a'
        // ends it: "tda".
        std::uint32_t q = delta;
        for (std::uint32_t k = kBase;; k += kBase) {
          const std::uint32_t t = threshold(k, bias);
          if (q < t) break;
          out.push_back(encode_digit(t + (q - t) % (kBase - t)));
          q = (q - t) / (kBase - t);
        }
        out.push_back(encode_digit(q));
        bias = adapt(delta, handled + 1, handled == basic);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  return out;
}

std::optional<std::u32string> punycode_decode(std::string_view input) {
  std::u32string out;
  // The last "-" ends the basic part, so the basic code points may themselves contain "-".
  const auto delimiter = input.rfind('-');
  std::size_t in = 0;
  if (delimiter != std::string_view::npos) {
    for (std::size_t j = 0; j < delimiter; ++j) {
      if (static_cast<unsigned char>(input[j]) >= 0x80) return std::nullopt;
      out.push_back(static_cast<char32_t>(input[j]));
    }
    in = delimiter + 1;
  }
  std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  while (in < input.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= input.size()) return std::nullopt;
      const std::uint32_t digit = decode_digit(input[in++]);
      if (digit >= kBase) return std::nullopt;
      // Guards i + digit * w against wrapping before it is added.
      if (digit > (kMax - i) / w) return std::nullopt;
      i += digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (digit < t) break;
      if (w > kMax / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    // count is the output length after the insertion. i / count is how far n advances, and i %
    // count is the position to insert at.
    const auto count = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, count, old_i == 0);
    if (i / count > kMax - n) return std::nullopt;
    n += i / count;
    i %= count;
    // Rejects results beyond U+10FFFF and surrogate code points.
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

std::optional<std::u32string> label_to_unicode(std::string_view label) {
  // The "xn" prefix is matched case-insensitively, the two hyphens exactly.
  if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
      label[3] == '-') {
    return punycode_decode(label.substr(4));
  }
  std::u32string out;
  out.reserve(label.size());
  for (std::size_t i = 0; i < label.size();) {
    const auto d = decode_utf8(label, i);
    out.push_back(d.code_point);
    i += d.length;
  }
  return out;
}

}  // namespace umbra::url

// Domain to ASCII: UTS 46 processing (non-transitional; CheckHyphens, STD3 rules and DNS
// length checks only when strict) on top of libidn2, label by label.
//
// Where libidn2 (an IDNA2008 library with a UTS 46 mapping step and older Unicode
// tables) answers differently from what URLs need, we decide here:
// - a domain of ASCII only is just lowercased, "xn--" labels included (browsers do not
//   validate them either);
// - empty labels are kept (libidn2 is handed one label at a time);
// - labels longer than 63 bytes and domains longer than 253 are fine unless strict
//   (libidn2 refuses them);
// - hyphens at the start, the end or in the third and fourth place are fine unless
//   strict (libidn2 always refuses them), and so is other ASCII punctuation inside a
//   non-ASCII label (the forbidden domain code points are refused at the end);
// - code points that UTS 46 maps, ignores, disallows or takes as valid differently from
//   libidn2 (symbols outside IDNA2008, code points newer than its tables, UTS 46 16.0
//   changes) follow the generated table in idna_overrides.hpp;
// - an "xn--" label in a domain that also has non-ASCII labels must decode to a label
//   that processing gives back unchanged, so that mapped, unnormalised or disallowed
//   content inside Punycode fails; a label that starts with "xn--" once mapped must be
//   all ASCII;
// - the bidi rule is checked across all labels, and leading combining marks once more,
//   in label_rules.cpp.
#include <idn2.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "url/basic_parser.hpp"
#include "url/idna.hpp"
#include "url/idna_overrides.hpp"
#include "url/punycode.hpp"
#include "url/utf8.hpp"

namespace umbra {
namespace url {
namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

std::u32string to_code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto d = decode_utf8(utf8, i);
    out.push_back(d.code_point);
    i += d.length;
  }
  return out;
}

std::string to_utf8(std::u32string_view cps) {
  std::string out;
  for (const char32_t c : cps) append_utf8(out, c);
  return out;
}

int idn2_flags(bool strict) {
  return IDN2_NONTRANSITIONAL | (strict ? IDN2_USE_STD3_ASCII_RULES : 0);
}

// libidn2's lookup of one label; gives its return code and the A-label (or the ASCII
// label it mapped to).
int idn2_lookup(const std::string& label, bool strict, std::string& out) {
  std::uint8_t* raw = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(label.c_str()), &raw, idn2_flags(strict));
  const std::unique_ptr<std::uint8_t, FreeDeleter> owner(raw);
  if (rc == IDN2_OK && raw) out.assign(reinterpret_cast<const char*>(raw));
  return rc;
}

Result<std::string> encode_label(std::u32string_view cps) {
  bool ascii = true;
  for (const char32_t c : cps) ascii = ascii && c < 0x80;
  if (ascii) return to_utf8(cps);
  auto encoded = punycode_encode(cps);
  if (!encoded) return fail("label cannot be encoded");
  return "xn--" + *encoded;
}

// Placeholders stand in, while libidn2 looks at a label, for the code points it would
// refuse although UTS 46 takes them (symbols and other code points outside IDNA2008,
// code points newer than its tables, hyphens and other ASCII punctuation where
// CheckHyphens and the STD3 rules are off): code points that libidn2 keeps as they are,
// of the same bidi class and combining class (so that the bidi rule and normalisation
// treat them alike), that never compose with a neighbour. The label is then taken back
// to Unicode, the originals put back and the label encoded here.
std::span<const char32_t> placeholder_pool(IdnaPlaceholderClass c) {
  return kIdnaPlaceholderPools[static_cast<std::size_t>(c)];
}

class Placeholders {
 public:
  explicit Placeholders(std::u32string_view label) : present_(label) {
    std::sort(present_.begin(), present_.end());
    present_.erase(std::unique(present_.begin(), present_.end()), present_.end());
  }

  // The stand-in for `original` (0 when the pool is exhausted).
  char32_t substitute(char32_t original, IdnaPlaceholderClass c) {
    for (const auto& [stand_in, orig] : used_) {
      if (orig == original) return stand_in;
    }
    for (const char32_t candidate : placeholder_pool(c)) {
      if (std::binary_search(present_.begin(), present_.end(), candidate)) continue;
      bool taken = false;
      for (const auto& used : used_) taken = taken || used.first == candidate;
      if (taken) continue;
      used_.emplace_back(candidate, original);
      return candidate;
    }
    return 0;
  }
  bool empty() const { return used_.empty(); }
  void restore(std::u32string& label) const {
    for (char32_t& ch : label) {
      for (const auto& [stand_in, orig] : used_) {
        if (ch == stand_in) {
          ch = orig;
          break;
        }
      }
    }
  }

 private:
  std::u32string present_;  // the label's code points, sorted, each once
  std::vector<std::pair<char32_t, char32_t>> used_;
};

const IdnaOverride* find_override(char32_t cp) {
  const auto* end = std::end(kIdnaOverrides);
  const auto* it = std::upper_bound(std::begin(kIdnaOverrides), end, cp,
                                    [](char32_t c, const IdnaOverride& o) { return c < o.first; });
  if (it == std::begin(kIdnaOverrides)) return nullptr;
  --it;
  return cp <= it->last ? it : nullptr;
}

// Maps a label that libidn2 refused only for its length (it limits the encoded label
// to 63 bytes), in pieces it takes one at a time. A piece ends before an ASCII code
// point (no composition joins a code point to an ASCII one before it), and, once it
// holds a few code points, between two letters where the second cannot compose with
// the first: so no piece starts with a mark, cuts a joiner from its context or splits
// what normalisation would join. libidn2 still applies its per-label bidi test to each
// piece, which can refuse a long right-to-left label that ends a piece with a neutral
// code point before an ASCII one.
constexpr std::size_t kPieceCodePoints = 8;  // encodes to well under 63 bytes

bool is_letter(IdnaBidiClass b) { return b == IdnaBidiClass::L || b == IdnaBidiClass::R || b == IdnaBidiClass::AL; }

bool composes_backward(char32_t cp) {
  return std::binary_search(std::begin(kIdnaComposesBackward), std::end(kIdnaComposesBackward), cp);
}

Result<std::u32string> map_in_pieces(std::string_view label) {
  std::u32string mapped;
  std::size_t start = 0;
  auto flush = [&](std::size_t end) -> Result<void> {
    if (end == start) return {};
    const std::string_view piece = label.substr(start, end - start);
    start = end;
    if (is_ascii(piece)) {
      for (const char c : piece) mapped.push_back(static_cast<char32_t>(ascii_lower(c)));
      return {};
    }
    std::string out;
    const int rc = idn2_lookup(std::string(piece), false, out);
    if (rc != IDN2_OK) return fail(std::string("invalid international domain name: ") + idn2_strerror(rc));
    auto cps = label_to_unicode(out);
    if (!cps) return fail("invalid international domain name");
    mapped += *cps;
    return {};
  };
  std::size_t in_piece = 0;
  char32_t previous = 0;
  for (std::size_t i = 0; i < label.size();) {
    const auto d = decode_utf8(label, i);
    const bool cut = d.code_point < 0x80 ||
                     (in_piece >= kPieceCodePoints && is_letter(bidi_class(previous)) &&
                      is_letter(bidi_class(d.code_point)) && !composes_backward(d.code_point));
    if (cut) {
      if (auto r = flush(i); !r) return std::unexpected(r.error());
      in_piece = 0;
    }
    ++in_piece;
    previous = d.code_point;
    i += d.length;
  }
  if (auto r = flush(label.size()); !r) return std::unexpected(r.error());
  return mapped;
}

Result<std::string> label_to_ascii(std::string_view label, bool strict);

// An "xn--" label must hold valid Punycode of a label that is already in its mapped,
// normalised and valid form: processing the decoded label must give the label back.
Result<void> check_ace_label(std::string_view lower, bool strict) {
  auto decoded = punycode_decode(lower.substr(4));
  if (!decoded || decoded->empty()) return fail("invalid Punycode in domain");
  bool ascii = true;
  for (const char32_t c : *decoded) ascii = ascii && c < 0x80;
  if (ascii) return fail("Punycode label of ASCII only");
  auto again = label_to_ascii(to_utf8(*decoded), strict);
  if (again && *again == lower) return {};
  return fail("invalid Punycode label in domain");
}

Result<std::string> label_to_ascii(std::string_view label, bool strict) {
  if (label.empty()) return std::string{};
  if (is_ascii(label)) {
    std::string lower = ascii_lowercase(label);
    if (starts_with_ace_prefix(lower)) {
      if (auto ok = check_ace_label(lower, strict); !ok) return std::unexpected(ok.error());
    } else if (strict) {
      // CheckHyphens and the STD3 ASCII rules.
      if (lower.front() == '-' || lower.back() == '-' || (lower.size() >= 4 && lower[2] == '-' && lower[3] == '-')) {
        return fail("misplaced hyphen in domain label");
      }
      for (const char c : lower) {
        if (!is_ascii_alphanumeric(c) && c != '-') return fail("code point not allowed in a strict domain");
      }
    }
    return lower;
  }
  const std::u32string cps = to_code_points(label);
  Placeholders placeholders(cps);
  std::string substituted;
  substituted.reserve(label.size());
  for (const char32_t cp : cps) {
    const IdnaOverride* o = cp >= 0x80 ? find_override(cp) : nullptr;
    if (o && o->kind == IdnaOverrideKind::Valid) {
      const char32_t stand_in = placeholders.substitute(cp, o->placeholder);
      if (stand_in == 0) return fail("too many distinct code points in one domain label");
      append_utf8(substituted, stand_in);
    } else if (!strict && cp < 0x80 && !is_ascii_alphanumeric(static_cast<char>(cp))) {
      // Hyphens and the other ASCII punctuation UTS 46 keeps without STD3 rules.
      const char32_t stand_in = placeholders.substitute(cp, IdnaPlaceholderClass::ON_0);
      if (stand_in == 0) return fail("too many distinct code points in one domain label");
      append_utf8(substituted, stand_in);
    } else {
      append_utf8(substituted, cp);
    }
  }
  std::string out;
  const int rc = idn2_lookup(substituted, strict, out);
  if (rc == IDN2_OK && placeholders.empty()) {
    if (!starts_with_ace_prefix(out)) {
      // Mapped to plain ASCII: that may now read as an "xn--" label.
      return label_to_ascii(out, strict);
    }
    // A label that still starts with "xn--" after mapping must be all ASCII.
    auto decoded = label_to_unicode(out);
    if (!decoded || starts_with_ace_prefix(to_utf8(decoded->substr(0, 4)))) {
      return fail("Punycode label with non-ASCII code points");
    }
    return out;
  }
  std::optional<std::u32string> mapped;
  if (rc == IDN2_OK) {
    mapped = label_to_unicode(out);
  } else if (!strict && (rc == IDN2_TOO_BIG_LABEL || rc == IDN2_TOO_BIG_DOMAIN || rc == IDN2_PUNYCODE_BIG_OUTPUT)) {
    auto pieces = map_in_pieces(substituted);
    if (!pieces) return std::unexpected(pieces.error());
    mapped = std::move(*pieces);
  } else {
    return fail(std::string("invalid international domain name: ") + idn2_strerror(rc));
  }
  if (!mapped) return fail("invalid international domain name");
  placeholders.restore(*mapped);
  const std::string mapped_utf8 = to_utf8(*mapped);
  if (starts_with_ace_prefix(mapped_utf8)) {
    // A label that starts with "xn--" after mapping must be all ASCII, and valid Punycode.
    if (!is_ascii(mapped_utf8)) return fail("Punycode label with non-ASCII code points");
    return label_to_ascii(mapped_utf8, strict);
  }
  return encode_label(*mapped);
}

// The compositions that placeholders would hide: a code point (or what it composes
// with) that libidn2 never sees as itself must be composed here. Hangul syllables
// compose by rule, the others by the generated table. 0 when the pair does not compose.
char32_t compose_pair(char32_t first, char32_t second) {
  constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
  constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28, kSCount = 11172;
  if (first >= kLBase && first < kLBase + kLCount && second >= kVBase && second < kVBase + kVCount) {
    return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
  }
  if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 && second > kTBase &&
      second < kTBase + kTCount) {
    return first + (second - kTBase);
  }
  const auto* it = std::lower_bound(std::begin(kIdnaCompositions), std::end(kIdnaCompositions), first,
                                    [](const IdnaComposition& c, char32_t base) { return c.base < base; });
  for (; it != std::end(kIdnaCompositions) && it->base == first; ++it) {
    if (it->mark == second) return it->composed;
  }
  return 0;
}

// Applies the overrides that change the text before labels are cut: UTS 46 mappings
// that libidn2 lacks or gets otherwise (some produce a "."), code points UTS 46 ignores,
// code points it disallows, and the compositions that placeholders would hide.
Result<std::string> premap(std::string_view domain) {
  std::u32string cps;
  bool changed = false;
  for (std::size_t i = 0; i < domain.size();) {
    const auto d = decode_utf8(domain, i);
    i += d.length;
    const IdnaOverride* o = d.code_point >= 0x80 ? find_override(d.code_point) : nullptr;
    if (!o || o->kind == IdnaOverrideKind::Valid) {
      cps.push_back(d.code_point);
      continue;
    }
    changed = true;
    switch (o->kind) {
      case IdnaOverrideKind::Mapped: cps += to_code_points(o->mapping); break;
      case IdnaOverrideKind::Ignored: break;
      case IdnaOverrideKind::Disallowed: return fail("disallowed code point in domain");
      case IdnaOverrideKind::Valid: break;
    }
  }
  // Compose in place: cps[0, out) is the result so far.
  std::size_t out = 0;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (out > 0) {
      if (const char32_t composed = compose_pair(cps[out - 1], cps[i]); composed != 0) {
        cps[out - 1] = composed;
        changed = true;
        continue;
      }
    }
    cps[out++] = cps[i];
  }
  cps.resize(out);
  if (!changed) return std::string(domain);
  return to_utf8(cps);
}

bool is_label_separator(std::string_view s, std::size_t i, std::size_t& length) {
  // "." and the ideographic, fullwidth and halfwidth full stops, which UTS 46 maps to ".".
  if (s[i] == '.') {
    length = 1;
    return true;
  }
  const std::string_view rest = s.substr(i);
  if (rest.starts_with("\xE3\x80\x82") || rest.starts_with("\xEF\xBC\x8E") || rest.starts_with("\xEF\xBD\xA1")) {
    length = 3;
    return true;
  }
  return false;
}

Result<std::string> uts46_to_ascii(std::string_view input, bool strict) {
  auto premapped = premap(input);
  if (!premapped) return premapped;
  const std::string_view domain = *premapped;
  std::string result;
  result.reserve(domain.size() + 8);
  std::size_t start = 0;
  std::size_t labels = 0;
  for (std::size_t i = 0;; ++i) {
    std::size_t sep_length = 0;
    const bool end = i == domain.size();
    if (!end && !is_label_separator(domain, i, sep_length)) continue;
    auto label = label_to_ascii(domain.substr(start, i - start), strict);
    if (!label) return label;
    if (strict && (label->empty() ? !end : label->size() > 63)) return fail("label length out of range");
    if (labels++ > 0) result.push_back('.');
    result += *label;
    if (end) break;
    i += sep_length - 1;
    start = i + 1;
  }
  if (auto rules = check_label_rules(result); !rules) return std::unexpected(rules.error());
  if (strict) {
    std::string_view check = result;
    if (!check.empty() && check.back() == '.') check.remove_suffix(1);
    if (check.empty() || check.size() > 253) return fail("domain length out of range");
  }
  return result;
}

}  // namespace
}  // namespace url

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string result;
  const bool ascii = url::is_ascii(domain);
  if (!be_strict && ascii) {
    result = url::ascii_lowercase(domain);
  } else {
    auto r = url::uts46_to_ascii(ascii ? std::string(domain) : url::to_valid_utf8(domain), be_strict);
    if (!r) return r;
    result = std::move(*r);
  }
  if (result.empty()) return fail("empty domain");
  for (const char c : result) {
    if (url::is_forbidden_domain_code_point(c)) return fail("forbidden code point in domain");
  }
  return result;
}

}  // namespace umbra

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
//   strict (libidn2 always refuses them);
// - code points that UTS 46 maps, ignores, disallows or takes as valid differently from
//   libidn2 (symbols outside IDNA2008, code points newer than its tables, UTS 46 16.0
//   changes) follow the generated table in idna_overrides.hpp;
// - an "xn--" label in a domain that also has non-ASCII labels must decode to a label
//   that processing gives back unchanged, so that mapped, unnormalised or disallowed
//   content inside Punycode fails; a non-ASCII label starting with "xn--" fails;
// - the bidi rule is checked across all labels (bidi_rule.cpp), not only per label.
#include <idn2.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <span>
#include <vector>
#include <memory>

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
// code points newer than its tables, hyphens where CheckHyphens is off): code points
// that libidn2 keeps as they are, of the same bidi class (so that the bidi rule judges
// the label alike), that never compose with a neighbour. The label is then taken back
// to Unicode, the originals put back and the label encoded here.
std::span<const char32_t> placeholder_pool(IdnaPlaceholderClass c) {
  switch (c) {
    case IdnaPlaceholderClass::L: return kIdnaPlaceholdersL;
    case IdnaPlaceholderClass::R: return kIdnaPlaceholdersR;
    case IdnaPlaceholderClass::AL: return kIdnaPlaceholdersAL;
    case IdnaPlaceholderClass::AN: return kIdnaPlaceholdersAN;
    case IdnaPlaceholderClass::EN: return kIdnaPlaceholdersEN;
    case IdnaPlaceholderClass::NSM: return kIdnaPlaceholdersNSM;
    case IdnaPlaceholderClass::ON: return kIdnaPlaceholdersON;
  }
  return kIdnaPlaceholdersL;
}

class Placeholders {
 public:
  explicit Placeholders(std::u32string_view label) : label_(label) {}

  // The stand-in for `original` (0 when the pool is exhausted).
  char32_t substitute(char32_t original, IdnaPlaceholderClass c) {
    for (const auto& [stand_in, orig] : used_) {
      if (orig == original) return stand_in;
    }
    for (const char32_t candidate : placeholder_pool(c)) {
      if (label_.find(candidate) != std::u32string_view::npos) continue;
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
  std::u32string_view label_;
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

// Maps a label that libidn2 refused only for its length: the label is cut before each
// ASCII code point (no composition ever joins a code point to the one before it when
// that is ASCII), each piece is mapped on its own and the pieces are joined.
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
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (static_cast<unsigned char>(label[i]) >= 0x80) continue;
    if (auto r = flush(i); !r) return std::unexpected(r.error());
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
  if (starts_with_ace_prefix(label)) return fail("Punycode label with non-ASCII code points");
  const std::u32string cps = to_code_points(label);
  Placeholders placeholders(cps);
  std::string substituted;
  substituted.reserve(label.size());
  for (const char32_t cp : cps) {
    const IdnaOverride* o = cp >= 0x80 ? find_override(cp) : nullptr;
    if (o && o->kind == IdnaOverrideKind::Valid) {
      const char32_t stand_in = placeholders.substitute(cp, o->placeholder);
      if (stand_in == 0) return fail("label too long");
      append_utf8(substituted, stand_in);
    } else if (!strict && cp == '-') {
      const char32_t stand_in = placeholders.substitute(cp, IdnaPlaceholderClass::ON);
      if (stand_in == 0) return fail("label too long");
      append_utf8(substituted, stand_in);
    } else {
      append_utf8(substituted, cp);
    }
  }
  std::string out;
  const int rc = idn2_lookup(substituted, strict, out);
  if (rc == IDN2_OK && placeholders.empty()) {
    if (starts_with_ace_prefix(out) || !is_ascii(out)) return out;
    // Mapped to plain ASCII: that may now read as an "xn--" label.
    return label_to_ascii(out, strict);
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
  return encode_label(*mapped);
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
  for (std::size_t i = 0; i + 1 < cps.size(); ++i) {
    const auto* it = std::lower_bound(std::begin(kIdnaCompositions), std::end(kIdnaCompositions), cps[i],
                                      [](const IdnaComposition& c, char32_t base) { return c.base < base; });
    for (; it != std::end(kIdnaCompositions) && it->base == cps[i]; ++it) {
      if (it->mark == cps[i + 1]) {
        cps[i] = it->composed;
        cps.erase(i + 1, 1);
        changed = true;
        break;
      }
    }
  }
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
  if (auto bidi = check_bidi_domain(result); !bidi) return std::unexpected(bidi.error());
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

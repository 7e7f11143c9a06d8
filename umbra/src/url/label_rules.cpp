// Rules on the labels of a processed domain that are checked here rather than left to
// libidn2: no label begins with a combining mark (placeholders may hide one), and the
// bidi rule across all labels (once one label is right-to-left, every label must keep
// it; libidn2 judges each label by itself).
#include <algorithm>
#include <iterator>
#include <vector>

#include "url/idna.hpp"
#include "url/idna_overrides.hpp"
#include "url/punycode.hpp"

namespace umbra::url {
namespace {

bool is_mark(char32_t cp) {
  const auto* end = std::end(kIdnaMarks);
  const auto* it = std::upper_bound(std::begin(kIdnaMarks), end, cp,
                                    [](char32_t c, const char32_t (&r)[2]) { return c < r[0]; });
  if (it == std::begin(kIdnaMarks)) return false;
  --it;
  return cp <= (*it)[1];
}

// The bidi rule (RFC 5893, section 2) for one label of a domain that has a
// right-to-left label.
bool satisfies_bidi_rule(std::u32string_view label) {
  using B = IdnaBidiClass;
  if (label.empty()) return true;
  const B first = bidi_class(label.front());
  if (first != B::L && first != B::R && first != B::AL) return false;
  const bool rtl = first != B::L;
  bool has_en = false, has_an = false;
  B last = B::NSM;
  for (const char32_t cp : label) {
    const B b = bidi_class(cp);
    if (rtl) {
      if (b == B::L || b == B::Other) return false;
    } else if (b == B::R || b == B::AL || b == B::AN || b == B::Other) {
      return false;
    }
    has_en = has_en || b == B::EN;
    has_an = has_an || b == B::AN;
    if (b != B::NSM) last = b;
  }
  if (rtl) return (last == B::R || last == B::AL || last == B::EN || last == B::AN) && !(has_en && has_an);
  return last == B::L || last == B::EN;
}

}  // namespace

IdnaBidiClass bidi_class(char32_t cp) {
  const auto* end = std::end(kIdnaBidiClasses);
  const auto* it = std::upper_bound(std::begin(kIdnaBidiClasses), end, cp,
                                    [](char32_t c, const IdnaBidiRange& r) { return c < r.first; });
  if (it == std::begin(kIdnaBidiClasses)) return IdnaBidiClass::L;
  --it;
  return cp <= it->last ? it->bidi : IdnaBidiClass::L;
}

Result<void> check_label_rules(std::string_view ascii_domain) {
  std::vector<std::u32string> labels;
  bool bidi_domain = false;
  std::size_t start = 0;
  while (start <= ascii_domain.size()) {
    auto dot = ascii_domain.find('.', start);
    if (dot == std::string_view::npos) dot = ascii_domain.size();
    auto cps = label_to_unicode(ascii_domain.substr(start, dot - start));
    if (!cps) return fail("invalid Punycode in domain");
    if (!cps->empty() && is_mark(cps->front())) return fail("domain label begins with a combining mark");
    for (const char32_t cp : *cps) {
      const auto b = bidi_class(cp);
      bidi_domain = bidi_domain || b == IdnaBidiClass::R || b == IdnaBidiClass::AL || b == IdnaBidiClass::AN;
    }
    labels.push_back(std::move(*cps));
    start = dot + 1;
  }
  if (!bidi_domain) return {};
  for (const auto& label : labels) {
    if (!satisfies_bidi_rule(label)) return fail("domain breaks the bidi rule");
  }
  return {};
}

}  // namespace umbra::url

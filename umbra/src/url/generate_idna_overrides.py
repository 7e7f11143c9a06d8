#!/usr/bin/env python3
"""Writes idna_overrides.hpp: the code points where libidn2's domain lookup (IDNA2008
tables behind a UTS 46 mapping step) answers differently from UTS 46 non-transitional
processing with UseSTD3ASCIIRules=false, which is what URLs need; and the bidi classes
for checking the bidi rule across the labels of a domain (libidn2 checks one label).

Inputs: the UTS 46 mapping data (IdnaMappingTable 15.1 as shipped in the `idna` Python
package, `uts46data`), Python's unicodedata for NFC (15.1) and the system's libidn2.
Run: python3 generate_idna_overrides.py > idna_overrides.hpp
"""
import ctypes
import ctypes.util
import sys
import unicodedata

try:
    from idna import uts46data
except ImportError:
    from pip._vendor.idna import uts46data

lib = ctypes.CDLL(ctypes.util.find_library("idn2"))
lib.idn2_lookup_u8.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p), ctypes.c_int]
libc = ctypes.CDLL(ctypes.util.find_library("c"))
NONTRANSITIONAL = 8

# Changes of UTS 46 16.0 over the 15.1 data: default ignorable format characters now
# ignored, and code points kept disallowed for IDNA2003 compatibility now mapped like
# all others (to their NFKC case fold).
LATER_IGNORED = {0x180E} | set(range(0x206A, 0x2070))
LATER_MAPPED = ({0x04C0, 0x10C7, 0x10CD, 0x2132, 0x2183, 0x2F868, 0x2F874, 0x2F91F, 0x2F95F, 0x2F9BF}
                | set(range(0x10A0, 0x10C6)))


def nfkc_casefold(c):
    return unicodedata.normalize("NFKC", unicodedata.normalize("NFKC", c).casefold())


def lookup(text):
    out = ctypes.c_void_p()
    rc = lib.idn2_lookup_u8(text.encode("utf-8"), ctypes.byref(out), NONTRANSITIONAL)
    if rc != 0:
        return None
    value = ctypes.string_at(out.value).decode("ascii")
    libc.free(out)
    return value


def encode(label):
    label = unicodedata.normalize("NFC", label)
    if all(ord(c) < 0x80 for c in label):
        return label
    return "xn--" + label.encode("punycode").decode("ascii")


def status_of(cp):
    lo, hi = 0, len(uts46data.uts46data) - 1
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if uts46data.uts46data[mid][0] <= cp:
            lo = mid
        else:
            hi = mid - 1
    entry = uts46data.uts46data[lo]
    status = entry[1]
    mapping = entry[2] if len(entry) > 2 else None
    if cp in LATER_IGNORED:
        return "I", None
    if cp in LATER_MAPPED:
        return "M", nfkc_casefold(chr(cp))
    if status == "3":  # STD3 rules are off for URLs
        status = "M" if mapping is not None else "V"
    if status == "D":
        status = "V"
    return status, mapping


# Bidi class of a valid code point -> the pool of placeholders standing in for it.
PLACEHOLDER_CLASS = {"L": "L", "R": "R", "AL": "AL", "AN": "AN", "EN": "EN", "NSM": "NSM"}


def bidi_group(c):
    return PLACEHOLDER_CLASS.get(unicodedata.bidirectional(c), "ON")


def placeholder_class(cp):
    """Pool key: the bidi class (group) and the canonical combining class, so that the
    placeholder is judged by the bidi rule and reordered by normalisation alike."""
    c = chr(cp)
    return "%s_%d" % (bidi_group(c), unicodedata.combining(c))


BASES = ["a", "\u4e2d", "\u05d0", "\u0628"]  # Latin, CJK, Hebrew and Arabic letters


def bidi_ok(label):
    """The bidi rule (RFC 5893) for a one-label domain."""
    classes = [unicodedata.bidirectional(c) or "L" for c in label]
    if not any(b in ("R", "AL", "AN") for b in classes):
        return True
    if classes[0] not in ("L", "R", "AL"):
        return False
    body = [b for b in classes]
    while body and body[-1] == "NSM":
        body.pop()
    if classes[0] == "L":
        return all(b in ("L", "EN", "ES", "CS", "ET", "ON", "BN", "NSM") for b in classes) and body and body[-1] in ("L", "EN")
    return (all(b in ("R", "AL", "AN", "EN", "ES", "CS", "ET", "ON", "BN", "NSM") for b in classes)
            and body and body[-1] in ("R", "AL", "EN", "AN") and not ("EN" in classes and "AN" in classes))


def libidn2_accepts_as(cp, expected_for):
    """Whether libidn2 gives what UTS 46 gives for `cp` after each base letter with
    which UTS 46 takes the label (and at least one such base exists)."""
    c = chr(cp)
    tried = 0
    for base in BASES:
        expected_label = unicodedata.normalize("NFC", expected_for(base))
        if not bidi_ok(expected_label):
            continue
        tried += 1
        if lookup(base + c) != encode(expected_label):
            return False
    return tried > 0


def canonical_compositions():
    """(code point, first, second) for every code point that NFC composes from the two code
    points of its canonical decomposition."""
    for cp in range(0, 0x110000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        d = unicodedata.decomposition(chr(cp))
        if not d or d.startswith("<"):
            continue
        parts = [int(x, 16) for x in d.split()]
        if len(parts) == 2 and unicodedata.normalize("NFC", chr(parts[0]) + chr(parts[1])) == chr(cp):
            yield cp, parts[0], parts[1]


def main():
    overrides = []  # (cp, kind, mapping)
    for cp in range(0x80, 0x110000):
        if 0xD800 <= cp <= 0xDFFF or cp in (0x200C, 0x200D, 0x3002, 0xFF0E, 0xFF61):
            continue
        status, mapping = status_of(cp)
        c = chr(cp)
        if status == "V":
            if not libidn2_accepts_as(cp, lambda base: base + c):
                overrides.append((cp, "Valid", placeholder_class(cp)))
        elif status == "M":
            if "." in mapping or not libidn2_accepts_as(cp, lambda base: base + mapping):
                overrides.append((cp, "Mapped", mapping))
        elif status == "I":
            # Always listed: they must go before compositions are made for placeholders.
            overrides.append((cp, "Ignored", None))
        else:  # disallowed
            if any(lookup(base + c) is not None for base in BASES + [""]):
                overrides.append((cp, "Disallowed", None))
    # Runs of the same kind (and no mapping) become ranges.
    ranges = []
    for cp, kind, mapping in overrides:
        if ranges and kind != "Mapped" and ranges[-1][2] == kind and ranges[-1][3] == mapping and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp, kind, mapping])
    # Placeholder pools: code points libidn2 keeps as they are, of the pool's bidi class,
    # that no composition involves.
    in_compositions = set()
    for cp in range(0x80, 0x30000):
        d = unicodedata.decomposition(chr(cp))
        if d and not d.startswith("<"):
            in_compositions.update(int(x, 16) for x in d.split())
    overridden = {cp for cp, _, _ in overrides}
    keys = sorted({m for _, kind, m in overrides if kind == "Valid"} | {"ON_0"})
    base_of = {"L": "\u4e2d", "ON": "\u4e2d", "NSM": "\u4e2d", "EN": "\u4e2d", "R": "\u05d0", "AL": "\u0628",
               "AN": "\u05d0"}

    def find_pool(group, ccc, any_group=False):
        found = []
        start = 0xA000 if (group == "L" and ccc == 0) else 0x80
        for cp in range(start, 0x30000):
            if len(found) >= 64:
                break
            c = chr(cp)
            if (not any_group and bidi_group(c) != group) or unicodedata.combining(c) != ccc:
                continue
            if cp in in_compositions or cp in overridden or unicodedata.normalize("NFC", c) != c:
                continue
            base = base_of[bidi_group(c)] if not any_group else "\u4e2d"
            if lookup(base + c) == encode(base + c) and lookup(base + c + base) == encode(base + c + base):
                found.append(cp)
        return found

    pools = {}
    for key in keys:
        group, ccc = key.split("_")
        pool = find_pool(group, int(ccc))
        if not pool:
            pool = find_pool(group, int(ccc), any_group=True)
        if not pool and int(ccc) != 0:
            # No such code point is valid for libidn2: the nearest combining class (so
            # normalisation orders it differently only against marks in between).
            for other in sorted(range(1, 256), key=lambda k: abs(k - int(ccc))):
                pool = find_pool(group, other, any_group=True)
                if pool:
                    print("placeholders for %s: combining class %d" % (key, other), file=sys.stderr)
                    break
        pools[key] = pool
    # Canonical compositions that a placeholder would hide: a base followed by a mark
    # composing to a single code point, where base or result is overridden as valid.
    valid = {cp for cp, kind, _ in overrides if kind == "Valid"}
    compositions = []
    for cp, first, second in canonical_compositions():
        # ASCII punctuation in a non-ASCII label also stands behind a placeholder.
        ascii_punctuation = first < 0x80 and not chr(first).isalnum()
        if cp in valid or first in valid or ascii_punctuation:
            compositions.append((first, second, cp))
    compositions.sort()

    def esc(s):
        return "".join("\\x%02X" % b for b in s.encode("utf-8"))

    out = sys.stdout
    out.write("#pragma once\n")
    out.write("// Generated by generate_idna_overrides.py; do not edit.\n")
    out.write("// Code points where libidn2's lookup differs from UTS 46 non-transitional processing\n")
    out.write("// without STD3 rules, and the answer UTS 46 gives for them.\n")
    out.write("#include <cstdint>\n#include <span>\n\nnamespace umbra::url {\n\n")
    out.write("enum class IdnaOverrideKind : std::uint8_t { Valid, Mapped, Ignored, Disallowed };\n\n")
    out.write("// The pools of placeholders, by bidi class (ON also serves ES, ET, CS and BN) and\n")
    out.write("// canonical combining class.\n")
    out.write("enum class IdnaPlaceholderClass : std::uint8_t { %s };\n\n" % ", ".join(keys))
    out.write("struct IdnaOverride {\n  char32_t first;\n  char32_t last;\n  IdnaOverrideKind kind;\n"
              "  IdnaPlaceholderClass placeholder;  // for Valid\n"
              "  const char* mapping;  // UTF-8, for Mapped\n};\n\n")
    out.write("inline constexpr IdnaOverride kIdnaOverrides[] = {\n")
    for first, last, kind, mapping in ranges:
        if kind == "Valid":
            cls, m = mapping, "nullptr"
        else:
            cls, m = "ON_0", ('"%s"' % esc(mapping) if mapping is not None else "nullptr")
        out.write("    {0x%X, 0x%X, IdnaOverrideKind::%s, IdnaPlaceholderClass::%s, %s},\n" % (first, last, kind, cls, m))
    out.write("};\n\n")
    for key in keys:
        out.write("inline constexpr char32_t kIdnaPlaceholders_%s[] = {%s};\n" % (key, ", ".join("0x%X" % c for c in pools[key])))
    out.write("\n// Indexed by IdnaPlaceholderClass.\n")
    out.write("inline constexpr std::span<const char32_t> kIdnaPlaceholderPools[] = {\n")
    for key in keys:
        out.write("    kIdnaPlaceholders_%s,\n" % key)
    out.write("};\n\n")
    out.write("struct IdnaComposition {\n  char32_t base;\n  char32_t mark;\n  char32_t composed;\n};\n\n")
    out.write("// Sorted by base, then mark.\n")
    out.write("inline constexpr IdnaComposition kIdnaCompositions[] = {\n")
    for base, mark, composed in compositions:
        out.write("    {0x%X, 0x%X, 0x%X},\n" % (base, mark, composed))
    out.write("};\n\n")
    # Bidi classes for the bidi rule, as ranges of the classes other than L.
    names = {"L", "R", "AL", "AN", "EN", "ES", "CS", "ET", "ON", "BN", "NSM"}
    bidi = []
    for cp in range(0, 0x110000):
        c = "L" if 0xD800 <= cp <= 0xDFFF else (unicodedata.bidirectional(chr(cp)) or "L")
        if c not in names:
            c = "Other"
        if c == "L":
            continue
        if bidi and bidi[-1][2] == c and bidi[-1][1] == cp - 1:
            bidi[-1][1] = cp
        else:
            bidi.append([cp, cp, c])
    out.write("enum class IdnaBidiClass : std::uint8_t { L, R, AL, AN, EN, ES, CS, ET, ON, BN, NSM, Other };\n\n")
    out.write("struct IdnaBidiRange {\n  char32_t first;\n  char32_t last;\n  IdnaBidiClass bidi;\n};\n\n")
    out.write("// Every code point not in a range is of class L.\n")
    out.write("inline constexpr IdnaBidiRange kIdnaBidiClasses[] = {\n")
    for first, last, c in bidi:
        out.write("    {0x%X, 0x%X, IdnaBidiClass::%s},\n" % (first, last, c))
    out.write("};\n\n")
    # Code points that normalisation can join to the code point before them: the second
    # half of every canonical composition, and the Hangul vowel and trailing jamo.
    backward = set(range(0x1161, 0x1176)) | set(range(0x11A8, 0x11C3))
    for _, _, second in canonical_compositions():
        backward.add(second)
    marks = []
    for cp in range(0, 0x110000):
        if 0xD800 <= cp <= 0xDFFF or not unicodedata.category(chr(cp)).startswith("M"):
            continue
        if marks and marks[-1][1] == cp - 1:
            marks[-1][1] = cp
        else:
            marks.append([cp, cp])
    out.write("// Combining marks (General_Category M), which cannot begin a label: {first, last}.\n")
    out.write("inline constexpr char32_t kIdnaMarks[][2] = {\n")
    for first, last in marks:
        out.write("    {0x%X, 0x%X},\n" % (first, last))
    out.write("};\n\n")
    out.write("// Sorted: code points that normalisation can join to the one before them.\n")
    out.write("inline constexpr char32_t kIdnaComposesBackward[] = {\n")
    items = sorted(backward)
    for i in range(0, len(items), 10):
        out.write("    " + ", ".join("0x%X" % c for c in items[i:i + 10]) + ",\n")
    out.write("};\n\n}  // namespace umbra::url\n")
    print("overrides: %d code points in %d entries, %d compositions" % (len(overrides), len(ranges), len(compositions)),
          file=sys.stderr)


main()

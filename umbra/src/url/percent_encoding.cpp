// The percent-encode sets and percent-encoding / decoding of URL components.
#include <array>

#include "url/basic_parser.hpp"
#include "url/utf8.hpp"

namespace umbra::url {
namespace {

// One bit per set, for each ASCII code point; each set includes the ones before it
// where the standard builds it that way.
constexpr std::uint8_t kC0 = 1, kFragment = 2, kQuery = 4, kSpecialQuery = 8, kPath = 16,
                       kUserinfo = 32, kComponent = 64, kForm = 128;

constexpr std::array<std::uint8_t, 128> build_table() {
  std::array<std::uint8_t, 128> t{};
  auto add = [&t](char32_t cp, std::uint8_t bits) { t[cp] |= bits; };
  constexpr std::uint8_t all = 0xFF;
  for (char32_t c = 0; c < 0x20; ++c) add(c, all);
  add(0x7F, all);
  // Fragment: C0 control + space " < > `.
  for (char c : {' ', '"', '<', '>', '`'}) add(c, kFragment);
  // Query: C0 control + space " # < >.
  for (char c : {' ', '"', '#', '<', '>'}) add(c, kQuery | kSpecialQuery | kPath | kUserinfo | kComponent | kForm);
  add('\'', kSpecialQuery);
  // Path: query + ? ^ ` { }.
  for (char c : {'?', '^', '`', '{', '}'}) add(c, kPath | kUserinfo | kComponent | kForm);
  // Userinfo: path + / : ; = @ [ \ ] |.
  for (char c : {'/', ':', ';', '=', '@', '[', '\\', ']', '|'}) add(c, kUserinfo | kComponent | kForm);
  // Component: userinfo + $ % & + ,.
  for (char c : {'$', '%', '&', '+', ','}) add(c, kComponent | kForm);
  // application/x-www-form-urlencoded: component + ! ' ( ) ~.
  for (char c : {'!', '\'', '(', ')', '~'}) add(c, kForm);
  return t;
}

constexpr auto kTable = build_table();

constexpr std::uint8_t bit_of(EncodeSet set) {
  switch (set) {
    case EncodeSet::C0Control: return kC0;
    case EncodeSet::Fragment: return kFragment;
    case EncodeSet::Query: return kQuery;
    case EncodeSet::SpecialQuery: return kSpecialQuery;
    case EncodeSet::Path: return kPath;
    case EncodeSet::Userinfo: return kUserinfo;
    case EncodeSet::Component: return kComponent;
    case EncodeSet::ApplicationXWwwFormUrlencoded: return kForm;
  }
  return kC0;
}

constexpr char kHex[] = "0123456789ABCDEF";

void append_escaped(std::string& out, unsigned char b) {
  out.push_back('%');
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0xF]);
}

}  // namespace

bool in_encode_set(char32_t cp, EncodeSet set) {
  if (cp >= 0x80) return true;
  return (kTable[cp] & bit_of(set)) != 0;
}

void percent_encode_append(std::string& out, std::string_view input, EncodeSet set) {
  const std::uint8_t bit = bit_of(set);
  for (std::size_t i = 0; i < input.size();) {
    const auto b = static_cast<unsigned char>(input[i]);
    if (b < 0x80) {
      if (kTable[b] & bit) {
        append_escaped(out, b);
        ++i;
        continue;
      }
      // Copy the run of code points that stay as they are at once.
      std::size_t end = i + 1;
      while (end < input.size()) {
        const auto next = static_cast<unsigned char>(input[end]);
        if (next >= 0x80 || (kTable[next] & bit)) break;
        ++end;
      }
      out.append(input.substr(i, end - i));
      i = end;
      continue;
    }
    const auto d = decode_utf8(input, i);
    if (d.valid) {
      for (std::size_t k = 0; k < d.length; ++k) append_escaped(out, static_cast<unsigned char>(input[i + k]));
    } else {
      out += "%EF%BF%BD";
    }
    i += d.length;
  }
}

std::string percent_encode(std::string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  percent_encode_append(out, input, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
        hex_value(input[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace umbra::url

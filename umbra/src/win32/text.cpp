// Text conversions between UTF-8 and UTF-16, written out so that unpaired surrogates and
// invalid bytes are replaced the same way on every Windows version (and under Wine).
#include "win32/text.hpp"

#include "url/utf8.hpp"
#include "win32/handles.hpp"

namespace umbra::win32 {
using url::append_utf8;

// Decodes UTF-16 one unit at a time, so a well-formed surrogate pair is consumed together and any
// other surrogate is replaced on its own.
std::string to_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(text[i]);
    // A high surrogate forms a pair only with a following low surrogate: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      const char32_t next = static_cast<char16_t>(text[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    // A low surrogate with no high one before it, or a high surrogate that is last or not followed
    // by a low one, becomes U+FFFD.
    append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : unit);
  }
  return out;
}

std::wstring to_utf16(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = url::decode_utf8(text, i);
    i += decoded.length;
    const char32_t cp = decoded.code_point;
    // The reverse split: 0x1F600 - 0x10000 = 0xF600, whose top ten bits 0x3D give D83D and whose
    // low ten bits 0x200 give DE00.
    if (cp >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

std::string describe_error(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const UniqueLocal owned(buffer);
  std::string text = length ? to_utf8(std::wstring_view(buffer, length)) : "unknown error";
  // System messages usually end in a period and a line break; these are trimmed so the appended
  // error code reads as one sentence.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.')) {
    text.pop_back();
  }
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace umbra::win32

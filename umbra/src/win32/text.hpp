#pragma once
// Text between the shell (UTF-8) and Windows (UTF-16), and Windows' error codes as text.
#include <windows.h>

#include <string>
#include <string_view>

namespace umbra::win32 {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view text);
// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::wstring to_utf16(std::string_view text);
// "<the system's description> (os error <code>)".
std::string describe_error(DWORD code);

}  // namespace umbra::win32

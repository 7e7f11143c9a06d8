// The call key's randomness on Windows: BCryptGenRandom with the system's preferred
// generator.
#include "win32/call_key_random.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <string>

namespace umbra::win32 {

Result<void> fill_random(std::span<std::uint8_t> bytes) {
  // BCryptGenRandom takes a 32-bit ULONG count, so a larger span is refused rather than letting
  // the cast truncate it.
  if (bytes.size() > 0xFFFFFFFFu) return fail("cannot draw that many random bytes at once");
  const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // NTSTATUS error codes have the high bit set, so a negative status means failure. It is reported
  // as eight upper-case hexadecimal digits.
  if (status < 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    return fail(std::string("BCryptGenRandom failed with ") + code);
  }
  return {};
}

}  // namespace umbra::win32

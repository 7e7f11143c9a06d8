// The call key's randomness on Windows: BCryptGenRandom with the system's preferred
// generator.
#include "win32/call_key_random.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <cstdio>

#include "core/call_key.hpp"

namespace umbra::win32 {

Result<std::string> draw_call_key() {
  std::array<std::uint8_t, kCallKeyBytes> bytes{};
  const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    return fail(std::string("cannot draw the call key: BCryptGenRandom failed with ") + code);
  }
  return encode_call_key(bytes);
}

}  // namespace umbra::win32

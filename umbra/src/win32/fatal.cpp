// The fatal path on Windows: one report on standard error, then the system's fail-fast
// service with code 7 (fatal application exit): no unwinding, no clean-up, no dialog. The
// process ends with status 0xC0000409.
#include <windows.h>

#include <string>

#include "umbra/fatal.hpp"

namespace umbra {
namespace {

constexpr unsigned kFastFailFatalAppExit = 7;

[[noreturn]] void fail_fast(unsigned code) {
  // The __fastfail intrinsic: interrupt 0x29 with the code in ecx.
  asm volatile("int $0x29" : : "c"(code) : "memory");
  __builtin_unreachable();
}

}  // namespace

void fatal(std::string_view text, std::string_view description) {
  std::string report;
  report.reserve(text.size() + description.size() + 3);
  report.append(text).append(": ").append(description).push_back('\n');
  // Straight to the handle: nothing buffered is left behind, and a windowed process
  // without a standard error stream simply writes nothing.
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error && error != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    ::WriteFile(error, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  }
  fail_fast(kFastFailFatalAppExit);
}

}  // namespace umbra

// The fatal exit on Windows: the report on standard error, then the system's fail-fast
// service with code 7 (fatal application exit): no unwinding, no clean-up, no dialog. The
// process ends with status 0xC0000409.
#include "win32/fatal.hpp"

#include <windows.h>

namespace umbra::win32 {
namespace {

constexpr unsigned kFastFailFatalAppExit = 7;

[[noreturn]] void fail_fast(unsigned code) {
  // The __fastfail intrinsic: interrupt 0x29 with the code in ecx.
  asm volatile("int $0x29" : : "c"(code) : "memory");
  __builtin_unreachable();
}

}  // namespace

void fatal_exit(std::string_view report) {
  // Straight to the handle: nothing buffered is left behind, and a windowed process
  // without a standard error stream simply writes nothing.
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error && error != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    ::WriteFile(error, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  }
  fail_fast(kFastFailFatalAppExit);
}

}  // namespace umbra::win32

#pragma once
// Functions of newer Windows versions, looked up at run time so that the program still
// starts where they are missing.
#include <windows.h>

namespace umbra::win32 {

// The function `name` of the loaded module `module` as type F, or null.
template <class F>
F system_function(const wchar_t* module, const char* name) {
  const HMODULE loaded = ::GetModuleHandleW(module);
  const FARPROC found = loaded ? ::GetProcAddress(loaded, name) : nullptr;
  return found ? reinterpret_cast<F>(reinterpret_cast<void*>(found)) : nullptr;
}

}  // namespace umbra::win32

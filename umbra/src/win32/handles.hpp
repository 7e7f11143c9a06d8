#pragma once
// One owner for each kind of Win32 handle: kernel objects, windows, icons, GDI objects,
// device contexts and memory the system hands out. A null or all-ones handle counts as
// absent and is never released.
#include <windows.h>

#include <utility>

namespace umbra::win32 {

template <class H, class Release>
class Owned {
 public:
  Owned() = default;
  explicit Owned(H handle) : handle_(handle) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : handle_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~Owned() { reset(); }

  static bool present(H handle) {
    return handle != H{} && handle != reinterpret_cast<H>(static_cast<INT_PTR>(-1));
  }
  explicit operator bool() const { return present(handle_); }
  H get() const { return handle_; }
  H release() { return std::exchange(handle_, H{}); }
  void reset(H handle = H{}) {
    const H old = std::exchange(handle_, handle);
    if (present(old)) Release{}(old);
  }

 private:
  H handle_{};
};

struct CloseKernelHandle {
  void operator()(HANDLE h) const { ::CloseHandle(h); }
};
struct DestroyWindowHandle {
  void operator()(HWND h) const { ::DestroyWindow(h); }
};
struct DestroyIconHandle {
  void operator()(HICON h) const { ::DestroyIcon(h); }
};
struct DeleteGdiObject {
  void operator()(HGDIOBJ h) const { ::DeleteObject(h); }
};
struct DeleteDeviceContext {
  void operator()(HDC h) const { ::DeleteDC(h); }
};
struct FreeLocalMemory {
  void operator()(HLOCAL h) const { ::LocalFree(h); }
};

using UniqueHandle = Owned<HANDLE, CloseKernelHandle>;
using UniqueWindow = Owned<HWND, DestroyWindowHandle>;
using UniqueIcon = Owned<HICON, DestroyIconHandle>;
using UniqueBitmap = Owned<HBITMAP, DeleteGdiObject>;
using UniqueDc = Owned<HDC, DeleteDeviceContext>;
using UniqueLocal = Owned<HLOCAL, FreeLocalMemory>;

}  // namespace umbra::win32

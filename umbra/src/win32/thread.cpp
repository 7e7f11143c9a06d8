// Threads with an exact stack size and a name, on Win32 threads.
#include "win32/thread.hpp"

#include <windows.h>

#include <string>

#include "win32/handles.hpp"
#include "win32/text.hpp"

namespace umbra::win32 {
namespace {

// SetThreadDescription (Windows 10 1607 and later), looked up at run time.
void name_this_thread(const std::wstring& name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, const wchar_t*);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  const FARPROC found = kernel ? ::GetProcAddress(kernel, "SetThreadDescription") : nullptr;
  if (found) {
    reinterpret_cast<SetDescription>(reinterpret_cast<void*>(found))(::GetCurrentThread(), name.c_str());
  }
}

class Win32Thread final : public PlatformThread {
 public:
  Win32Thread(std::wstring name, std::function<void()> body)
      : name_(std::move(name)), body_(std::move(body)) {}
  Win32Thread(const Win32Thread&) = delete;
  Win32Thread& operator=(const Win32Thread&) = delete;
  ~Win32Thread() override { join(); }

  Result<void> start(std::size_t stack_size) {
    // The size is the stack's reservation, not just its first commitment.
    const HANDLE handle = ::CreateThread(nullptr, stack_size, &Win32Thread::main, this,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!handle) return fail(describe_error(::GetLastError()));
    handle_.reset(handle);
    return {};
  }

  void join() override {
    if (handle_) {
      ::WaitForSingleObject(handle_.get(), INFINITE);
      handle_.reset();
    }
  }

 private:
  static DWORD WINAPI main(void* data) {
    auto* self = static_cast<Win32Thread*>(data);
    // Named from inside, before the body runs, so the body already runs under its name.
    name_this_thread(self->name_);
    self->body_();
    return 0;
  }

  std::wstring name_;
  std::function<void()> body_;
  UniqueHandle handle_;
};

}  // namespace

Result<std::unique_ptr<PlatformThread>> start_thread(std::string name, std::size_t stack_size,
                                                     std::function<void()> body) {
  auto thread = std::make_unique<Win32Thread>(to_utf16(name), std::move(body));
  if (auto started = thread->start(stack_size); !started) return std::unexpected(started.error());
  return std::unique_ptr<PlatformThread>(std::move(thread));
}

}  // namespace umbra::win32

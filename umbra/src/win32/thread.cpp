// Threads with an exact stack size and a name, on Win32 threads.
#include <windows.h>

#include <string>

#include "umbra/thread.hpp"
#include "win32/handles.hpp"
#include "win32/text.hpp"

namespace umbra {

struct Thread::Impl {
  win32::UniqueHandle handle;
  std::wstring name;
  std::function<void()> body;
};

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

DWORD WINAPI thread_main(void* data) {
  auto* impl = static_cast<Thread::Impl*>(data);
  // Named from inside, before the body runs, so the body already runs under its name.
  name_this_thread(impl->name);
  impl->body();
  return 0;
}

}  // namespace

Thread::Thread(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Thread::Thread(Thread&&) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

Thread::~Thread() { join(); }

void Thread::join() {
  if (impl_ && impl_->handle) {
    ::WaitForSingleObject(impl_->handle.get(), INFINITE);
    impl_->handle.reset();
  }
}

Result<Thread> Thread::spawn(std::string name, std::size_t stack_size, std::function<void()> body) {
  auto impl = std::make_unique<Impl>();
  impl->body = std::move(body);
  impl->name = win32::to_utf16(name);
  // The size is the stack's reservation, not just its first commitment.
  const HANDLE handle = ::CreateThread(nullptr, stack_size, thread_main, impl.get(),
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!handle) return fail(win32::describe_error(::GetLastError()));
  impl->handle.reset(handle);
  return Thread(std::move(impl));
}

}  // namespace umbra

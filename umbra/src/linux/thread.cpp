// Threads with an exact stack size and a name, on POSIX threads.
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "umbra/thread.hpp"

namespace umbra {

struct Thread::Impl {
  pthread_t id{};
  bool joinable = false;
  std::string name;
  std::function<void()> body;
};

namespace {

void* thread_main(void* data) {
  auto* impl = static_cast<Thread::Impl*>(data);
  // Named from inside, before the body runs, so the body already runs under its name.
  pthread_setname_np(pthread_self(), impl->name.c_str());
  impl->body();
  return nullptr;
}

std::string describe(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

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
  if (impl_ && impl_->joinable) {
    pthread_join(impl_->id, nullptr);
    impl_->joinable = false;
  }
}

Result<Thread> Thread::spawn(std::string name, std::size_t stack_size, std::function<void()> body) {
  auto impl = std::make_unique<Impl>();
  impl->body = std::move(body);
  // The system keeps at most 15 bytes of a thread's name; a longer one is cut there.
  if (name.size() > 15) name.resize(15);
  impl->name = std::move(name);

  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return fail(describe(rc));
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  if (rc == 0) rc = pthread_create(&impl->id, &attr, thread_main, impl.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(describe(rc));
  impl->joinable = true;
  return Thread(std::move(impl));
}

}  // namespace umbra

// Threads with a stack size and a name, on the platform's threads.
#include "umbra/thread.hpp"

#include <utility>

#include "core/platform.hpp"

namespace umbra {

// Holds the platform thread; empty once the Thread has been moved from.
struct Thread::Impl {
  std::unique_ptr<PlatformThread> thread;
};

Thread::Thread(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Thread::Thread(Thread&&) noexcept = default;

// The thread this object already holds is joined before it takes the other's, so no running thread
// loses its owner.
Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

// Destruction blocks until the body returns; a moved-from Thread has no impl_ and returns at once.
Thread::~Thread() { join(); }

void Thread::join() {
  if (impl_ && impl_->thread) impl_->thread->join();
}

// If the start fails, the platform's error is passed through and no Thread is made.
Result<Thread> Thread::spawn(std::string name, std::size_t stack_size, std::function<void()> body) {
  auto started = process_platform().start_thread(std::move(name), stack_size, std::move(body));
  if (!started) return std::unexpected(started.error());
  auto impl = std::make_unique<Impl>();
  impl->thread = std::move(*started);
  return Thread(std::move(impl));
}

}  // namespace umbra

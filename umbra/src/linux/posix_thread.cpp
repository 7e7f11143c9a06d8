// Threads with an exact stack size and a name, on POSIX threads.
#include "linux/posix_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace umbra::gtk {
namespace {

class PosixThread final : public PlatformThread {
 public:
  PosixThread(std::string name, std::function<void()> body)
      : name_(std::move(name)), body_(std::move(body)) {}
  PosixThread(const PosixThread&) = delete;
  PosixThread& operator=(const PosixThread&) = delete;
  ~PosixThread() override { join(); }

  int start(std::size_t stack_size) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return rc;
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    if (rc == 0) rc = pthread_create(&id_, &attr, &PosixThread::main, this);
    pthread_attr_destroy(&attr);
    joinable_ = rc == 0;
    return rc;
  }

  void join() override {
    if (joinable_) {
      pthread_join(id_, nullptr);
      joinable_ = false;
    }
  }

 private:
  static void* main(void* data) {
    auto* self = static_cast<PosixThread*>(data);
    // Named from inside, before the body runs, so the body already runs under its name.
    pthread_setname_np(pthread_self(), self->name_.c_str());
    self->body_();
    return nullptr;
  }

  std::string name_;
  std::function<void()> body_;
  pthread_t id_{};
  bool joinable_ = false;
};

std::string describe(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

Result<std::unique_ptr<PlatformThread>> start_posix_thread(std::string name, std::size_t stack_size,
                                                           std::function<void()> body) {
  // The system keeps at most 15 bytes of a thread's name; a longer one is cut there.
  if (name.size() > 15) name.resize(15);
  auto thread = std::make_unique<PosixThread>(std::move(name), std::move(body));
  if (int rc = thread->start(stack_size); rc != 0) return fail(describe(rc));
  return std::unique_ptr<PlatformThread>(std::move(thread));
}

}  // namespace umbra::gtk

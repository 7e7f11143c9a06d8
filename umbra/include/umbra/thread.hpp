#pragma once
// Threads with a stack size and a name of their own.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "umbra/error.hpp"

namespace umbra {

class Thread {
 public:
  // Starts `body` on a new thread with exactly `stack_size` bytes of stack.
  static Result<Thread> spawn(std::string name, std::size_t stack_size, std::function<void()> body);
  Thread(Thread&&) noexcept;
  Thread& operator=(Thread&&) noexcept;
  ~Thread();  // joins if still joinable
  void join();

  struct Impl;

 private:
  explicit Thread(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace umbra

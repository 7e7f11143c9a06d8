#pragma once
// Errors are values: every fallible operation of umbra answers std::expected<T, Error>.
#include <expected>
#include <string>

namespace umbra {

struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace umbra

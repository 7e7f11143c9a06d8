#pragma once
// The run's call key, drawn from the system's preferred random generator.
#include <string>

#include "umbra/error.hpp"

namespace umbra::win32 {

// 16 random bytes as the key's 20 characters; an error when the generator fails (no key
// is made up then).
Result<std::string> draw_call_key();

}  // namespace umbra::win32

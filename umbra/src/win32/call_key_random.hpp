#pragma once
// Random bytes for the run's call key, from the system's preferred random generator.
#include <cstdint>
#include <span>

#include "umbra/error.hpp"

namespace umbra::win32 {

// Fills `bytes`; an error when the generator fails (no bytes are made up then).
Result<void> fill_random(std::span<std::uint8_t> bytes);

}  // namespace umbra::win32

// PNG decoding of the program's own images, by the platform's icon loader.
#include "umbra/png.hpp"

#include "core/platform.hpp"

namespace umbra {

Result<IconImage> decode_png(std::span<const std::uint8_t> bytes) {
  return process_platform().decode_png(bytes);
}

}  // namespace umbra

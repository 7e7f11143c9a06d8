/*
 * Builds byte inputs for the embedded-asset tests. brotli compresses text at test time with the
 * library's default quality, window and generic mode, and bytes_of copies text byte for byte.
 */
#pragma once
// Brotli streams made at test time, for the embedded-asset tests.
#include <brotli/encode.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace shell_test {

inline std::vector<std::uint8_t> brotli(std::string_view text) {
  // The buffer is the encoder's bound plus 16 spare bytes. `size` goes in as the capacity and
  // comes back as the written length, which the resize then keeps.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                        out.data());
  out.resize(size);
  return out;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace shell_test

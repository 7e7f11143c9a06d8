// Decompression of the compiled-in files: a streaming Brotli decode on every call.
#include <brotli/decode.h>

#include <memory>

#include "umbra/assets.hpp"

namespace umbra {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// The whole stream decoded, or nothing when it is truncated, corrupt, or followed by
// bytes that belong to no stream.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(stored.size());
  const std::uint8_t* next_in = stored.data();
  std::size_t available_in = stored.size();
  for (;;) {
    if (out.size() == out.capacity()) out.reserve(out.capacity() < 64 ? 64 : out.capacity() * 2);
    const std::size_t used = out.size();
    out.resize(out.capacity());
    std::uint8_t* next_out = out.data() + used;
    std::size_t available_out = out.size() - used;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.resize(out.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream ends early
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view path) const {
  for (const EmbeddedFile& file : files_) {
    if (file.path == path) return decompress(file.bytes);
  }
  return std::nullopt;
}

}  // namespace umbra

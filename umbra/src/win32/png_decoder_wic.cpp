// PNG decoding on Windows through the Windows Imaging Component: the PNG decoder, then a
// conversion to straight 8-bit RGBA.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "umbra/png.hpp"
#include "win32/png_decoder_wic.hpp"
#include "win32/text.hpp"

namespace umbra::win32 {
namespace {

// One owner of a COM interface pointer.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  // Releases its one reference. Copies are deleted, so two owners never release the same pointer.
  ~ComPtr() {
    if (pointer_) pointer_->Release();
  }
  // Gives the slot for a creating call to fill. Callers use it only on an empty ComPtr, because an
  // earlier reference would be overwritten without Release.
  T** put() { return &pointer_; }
  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }

 private:
  T* pointer_ = nullptr;
};

// COM on this thread for the length of one decode (left alone when the thread already has it
// in another mode).
class ComScope {
 public:
  // A failed result, such as RPC_E_CHANGED_MODE on a thread already in another mode, makes the
  // destructor skip CoUninitialize. S_FALSE counts as success and is balanced.
  ComScope() : result_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }

 private:
  HRESULT result_;
};

// The HRESULT is printed as eight upper-case hex digits, so a negative value such as -1 shows as
// 0xFFFFFFFF.
std::unexpected<Error> failed(const char* step, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return fail(std::string("cannot decode the PNG image: ") + step + " failed (" + code + ")");
}

// The bitwise CRC-32 with the reflected polynomial 0xEDB88320, starting from all ones and inverted
// at the end. 0u - (crc & 1) is all ones only when the low bit is set, so the polynomial is XORed
// in only then.
std::uint32_t crc32(std::span<const std::uint8_t> data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Reads four bytes most significant first, as PNG stores lengths and checksums. For example, 00 00
// 00 0D gives 13.
std::uint32_t big_endian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The imaging component's PNG decoder does not insist on the chunks' checksums, so the file
// is walked first: the signature, then every chunk whole and matching its checksum, up to
// the end chunk.
Result<void> check_chunks(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) {
    return fail("cannot decode the PNG image: no PNG signature");
  }
  std::size_t at = 8;
  for (;;) {
    // Each chunk needs at least 12 bytes: length, type and checksum. The subtraction cannot wrap,
    // because at never passes the size.
    if (bytes.size() - at < 12) return fail("cannot decode the PNG image: it ends inside a chunk");
    const std::uint32_t length = big_endian(&bytes[at]);
    // Written as a subtraction so that a huge length cannot overflow. For example, 20 bytes left
    // allow a length of at most 8.
    if (length > bytes.size() - at - 12) return fail("cannot decode the PNG image: it ends inside a chunk");
    // The checksum covers the type and the data, not the length.
    const auto typed = bytes.subspan(at + 4, std::size_t{length} + 4);
    if (crc32(typed) != big_endian(&bytes[at + 8 + length])) {
      return fail("cannot decode the PNG image: a chunk's checksum is wrong");
    }
    // Bytes after the end chunk are never examined.
    if (std::equal(typed.begin(), typed.begin() + 4, "IEND")) return {};
    at += std::size_t{length} + 12;
  }
}

}  // namespace

Result<IconImage> decode_png_wic(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return fail("cannot decode the PNG image: it is empty");
  // The stream takes a DWORD size, so larger inputs are refused before that cast.
  if (bytes.size() > 0xFFFFFFFFu) return fail("cannot decode the PNG image: it is too large");
  if (auto whole = check_chunks(bytes); !whole) return std::unexpected(whole.error());
  // Declared before the ComPtrs, so it is destroyed after them and every Release runs while COM is
  // still initialised.
  const ComScope com;
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()));
  if (FAILED(hr)) return failed("CoCreateInstance", hr);
  ComPtr<IWICStream> stream;
  if (FAILED(hr = factory->CreateStream(stream.put()))) return failed("CreateStream", hr);
  hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  if (FAILED(hr)) return failed("InitializeFromMemory", hr);
  // The PNG decoder itself, so that no other format is taken.
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(hr = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.put()))) {
    return failed("CreateDecoder", hr);
  }
  if (FAILED(hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand))) {
    return failed("Initialize", hr);
  }
  ComPtr<IWICBitmapFrameDecode> frame;
  // Only the first frame is decoded.
  if (FAILED(hr = decoder->GetFrame(0, frame.put()))) return failed("GetFrame", hr);
  UINT width = 0, height = 0;
  if (FAILED(hr = frame->GetSize(&width, &height))) return failed("GetSize", hr);
  if (width == 0 || height == 0 || width > kMaxPngSide || height > kMaxPngSide) {
    return fail("cannot decode the PNG image: its size " + std::to_string(width) + " x " +
                std::to_string(height) + " is out of range");
  }
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(hr = factory->CreateFormatConverter(converter.put()))) return failed("CreateFormatConverter", hr);
  // Converts the frame's layout, whatever it is, to non-premultiplied RGBA with four bytes per
  // pixel and no dithering.
  hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr,
                             0.0, WICBitmapPaletteTypeCustom);
  if (FAILED(hr)) return failed("the conversion to RGBA", hr);
  IconImage image;
  image.width = width;
  image.height = height;
  // The size_t widening keeps the product from wrapping in 32 bits. For example, 16 x 16 needs
  // 1024 bytes.
  image.pixels.resize(std::size_t{width} * height * 4);
  // A stride of width * 4 packs the rows with no padding. The null rectangle copies the whole
  // frame.
  hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.pixels.size()), image.pixels.data());
  if (FAILED(hr)) return failed("CopyPixels", hr);
  return image;
}

}  // namespace umbra::win32

// The single-instance hand-over as the first copy receives it: a frame arriving in pieces,
// then its message decoded. No crash; a frame made by the encoder is read back whole; a
// decoded current-form message, encoded again, decodes to the same hand-over.
// Input: a byte giving the size of the pieces the stream arrives in, then the stream.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "plugins/single_instance.hpp"

namespace {

namespace si = umbra::single_instance;
using zintu_fuzz::property_failed;

constexpr std::size_t kMaxPayload = 1 << 16;

void check_round_trip(const si::HandOver& message) {
  const std::string again = si::encode_payload(message.cwd, message.args);
  auto decoded = si::decode_message(si::kCurrentForm, again);
  if (!decoded || *decoded != message) property_failed("a hand-over does not survive encoding", again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view stream = zintu_fuzz::as_text(data + 1, size - 1);

  si::FrameReader reader(kMaxPayload);
  auto status = si::FrameReader::Status::NeedMore;
  for (std::size_t at = 0; at < stream.size() && status == si::FrameReader::Status::NeedMore; at += piece) {
    status = reader.feed(stream.substr(at, piece));
  }
  if (status == si::FrameReader::Status::Complete) {
    if (reader.payload().size() > kMaxPayload) property_failed("a frame above the limit was read", "");
    if (auto message = si::decode_message(reader.kind(), reader.payload())) {
      if (reader.kind() == si::kCurrentForm) check_round_trip(*message);
    }
  }

  // The whole stream as the payload of either form, and framed by the encoder.
  for (const std::uint32_t kind : {si::kCurrentForm, si::kOlderForm}) {
    if (auto message = si::decode_message(kind, stream)) check_round_trip(*message);
  }
  if (stream.size() <= kMaxPayload) {
    si::FrameReader framed(kMaxPayload);
    if (framed.feed(si::encode_frame(si::kOlderForm, stream)) != si::FrameReader::Status::Complete ||
        framed.kind() != si::kOlderForm || framed.payload() != stream) {
      property_failed("an encoded frame is not read back whole", stream);
    }
  }
  return 0;
}

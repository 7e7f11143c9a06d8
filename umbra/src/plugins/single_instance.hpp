#pragma once
// The portable part of the single-instance hand-over: the object names, the message a
// later copy sends and the first copy decodes, the later copy's search for the first
// copy, and the plugin itself. The platform supplies the lock, the message endpoint and
// the process facts through `Platform`.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/error.hpp"
#include "umbra/plugins/single_instance.hpp"

namespace umbra::single_instance {

// Message kinds: the current form (NUL-separated) is the one sent; the older form
// ("|"-joined, ended by NUL) is still accepted.
inline constexpr std::uint32_t kCurrentForm = 1543;
inline constexpr std::uint32_t kOlderForm = 1542;

// How a later copy looks for the first one: this many tries, this pause after each miss.
inline constexpr int kFindTries = 40;
inline constexpr std::chrono::milliseconds kFindPause{25};
// How long a later copy waits for the first copy to take its message.
inline constexpr std::chrono::milliseconds kSendTimeout{10'000};
// The largest message the first copy takes. A start's message is its working folder and
// its arguments: a few kilobytes in practice (a whole Windows command line is at most
// 32,767 characters). Decoding one of this size, even all separators, takes a few
// milliseconds and some 32 MiB for a million empty arguments; a larger one is refused
// unread.
inline constexpr std::size_t kMaxPayload = 1024 * 1024;

// Made only by names_for() (core/app_names.hpp), from a checked identifier.
struct Names {
  std::string identifier;    // the application identifier they are made from
  std::string lock;          // held by the first copy for its whole life
  std::string window_class;  // class of the first copy's message endpoint
  std::string window;        // name of the first copy's message endpoint
  // The name of a folder of this user's own for the objects, where the system gives
  // none: "<identifier>-<user>".
  std::string private_folder(std::string_view user) const;
};

// The current form: the directory, then a NUL and each argument. Every text is turned
// into valid UTF-8 first (an invalid sequence becomes U+FFFD); no NUL at the end.
std::string encode_payload(std::string_view cwd, std::span<const std::string> args);

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
  bool operator==(const HandOver&) const = default;
};
// A received message; no value for a kind that is neither form (taken and ignored).
// Empty `bytes` stand for a message without data.
std::optional<HandOver> decode_message(std::uint32_t kind, std::string_view bytes);

// The first copy's message endpoint as a later copy sees it.
class Peer {
 public:
  virtual ~Peer() = default;
  enum class Outcome {
    Taken,     // the first copy has read the message and handled it
    NotTaken,  // closed, failed or timed out before the first copy said it took it
  };
  // Sends one message and waits at most `timeout` for the first copy to take it.
  virtual Outcome send(std::uint32_t kind, std::string_view payload, std::chrono::milliseconds timeout) = 0;
};

using MessageHandler = std::function<void(std::uint32_t kind, std::string_view bytes)>;

class Platform {
 public:
  virtual ~Platform() = default;
  // Takes the lock named `names.lock` for the life of this object. False only when
  // another copy holds it; a lock that cannot be had for any other reason lets this
  // copy carry on as the first.
  virtual bool take_lock(const Names& names) = 0;
  // First copy: receives later copies' messages on the UI thread, each passed to
  // `handler`, until this object is destroyed.
  virtual Result<void> listen(const Names& names, MessageHandler handler) = 0;
  // Later copy: the first copy's endpoint, or null when it cannot be found now.
  virtual std::unique_ptr<Peer> find(const Names& names) = 0;
  virtual void pause(std::chrono::milliseconds duration) = 0;
  virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
  // This process's working directory (empty when it cannot be read) and arguments,
  // the program path first.
  virtual std::string current_directory() = 0;
  virtual std::vector<std::string> arguments() = 0;
  // Ends this copy with exit code 0 after the shell's clean-up; returns only in tests.
  virtual void end_process() = 0;
};

// A later copy's hand-over: looks for the first copy up to kFindTries times,
// kFindPause after each miss, and sends it the current form. A message that was not
// taken (the first copy closed the connection first) is sent again, kFindPause apart,
// until kSendTimeout after the first find. True only when the first copy took it; a
// message above kMaxPayload, which it would refuse, is not sent.
bool hand_over(Platform& platform, const Names& names);

// The stream form of a message, for platforms that carry it over a byte stream: the
// kind and the payload's length (4 bytes each, little-endian), then the payload.
inline constexpr std::size_t kFrameHeaderSize = 8;
std::string encode_frame(std::uint32_t kind, std::string_view payload);

// Collects one frame as its bytes arrive; refuses a payload above `max_payload` bytes.
// It holds only the bytes that arrived, whatever length the header announced.
class FrameReader {
 public:
  enum class Status { NeedMore, Complete, TooLarge };
  explicit FrameReader(std::size_t max_payload) : max_payload_(max_payload) {}
  // Takes the next bytes; bytes beyond the end of the frame are ignored.
  Status feed(std::string_view bytes);
  std::uint32_t kind() const { return kind_; }
  const std::string& payload() const { return payload_; }
  std::string take_payload() { return std::move(payload_); }

 private:
  std::size_t max_payload_;
  std::string header_;
  std::uint32_t kind_ = 0;
  std::size_t length_ = 0;
  std::string payload_;
  Status status_ = Status::NeedMore;
};

// The plugin on a given platform; `init` takes the application's platform's at set-up.
std::unique_ptr<Plugin> make_plugin(Callback callback, std::unique_ptr<Platform> platform);

}  // namespace umbra::single_instance

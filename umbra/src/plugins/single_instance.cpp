// The single-instance hand-over, the part that is the same on every platform.
#include "plugins/single_instance.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/app_names.hpp"
#include "core/platform.hpp"
#include "umbra/app.hpp"
#include "url/utf8.hpp"

namespace umbra::single_instance {

std::string encode_payload(std::string_view cwd, std::span<const std::string> args) {
  std::string payload = url::to_valid_utf8(cwd);
  for (const auto& arg : args) {
    payload.push_back('\0');
    payload += url::to_valid_utf8(arg);
  }
  return payload;
}

std::optional<HandOver> decode_message(std::uint32_t kind, std::string_view bytes) {
  char separator = '\0';
  if (kind == kOlderForm) {
    // Only what comes before the first NUL counts.
    bytes = bytes.substr(0, bytes.find('\0'));
    separator = '|';
  } else if (kind != kCurrentForm) {
    return std::nullopt;
  }
  // The pieces go straight into their places, the arguments' list made once at its
  // final length: no list of pieces besides it.
  const std::string text = url::to_valid_utf8(bytes);
  const std::string_view rest(text);
  HandOver hand_over;
  std::size_t end = rest.find(separator);
  hand_over.cwd.assign(rest.substr(0, end));
  hand_over.args.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), separator)));
  while (end != std::string_view::npos) {
    const std::size_t start = end + 1;
    end = rest.find(separator, start);
    hand_over.args.emplace_back(rest.substr(start, end == std::string_view::npos ? end : end - start));
  }
  return hand_over;
}

bool hand_over(Platform& platform, const Names& names) {
  std::unique_ptr<Peer> peer;
  for (int attempt = 0; attempt < kFindTries && !peer; ++attempt) {
    peer = platform.find(names);
    if (!peer) platform.pause(kFindPause);
  }
  if (!peer) return false;
  const auto args = platform.arguments();
  const std::string payload = encode_payload(platform.current_directory(), args);
  if (payload.size() > kMaxPayload) return false;
  const auto deadline = platform.now() + kSendTimeout;
  for (;;) {
    if (peer) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - platform.now());
      if (left.count() <= 0) return false;
      if (peer->send(kCurrentForm, payload, left) == Peer::Outcome::Taken) return true;
      peer.reset();
    }
    // Not taken, or not found again: the first copy may have been ending, or may have
    // cut the connection off; it has until the deadline to take the message.
    platform.pause(kFindPause);
    if (platform.now() >= deadline) return false;
    peer = platform.find(names);
  }
}

namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t get_u32(std::string_view in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

std::string encode_frame(std::uint32_t kind, std::string_view payload) {
  std::string frame;
  frame.reserve(kFrameHeaderSize + payload.size());
  put_u32(frame, kind);
  put_u32(frame, static_cast<std::uint32_t>(payload.size()));
  frame.append(payload);
  return frame;
}

FrameReader::Status FrameReader::feed(std::string_view bytes) {
  if (status_ != Status::NeedMore) return status_;
  if (header_.size() < kFrameHeaderSize) {
    const std::size_t take = std::min(bytes.size(), kFrameHeaderSize - header_.size());
    header_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (header_.size() < kFrameHeaderSize) return status_;
    kind_ = get_u32(header_);
    length_ = get_u32(std::string_view(header_).substr(4));
    if (length_ > max_payload_) return status_ = Status::TooLarge;
  }
  payload_.append(bytes.substr(0, length_ - payload_.size()));
  if (payload_.size() == length_) status_ = Status::Complete;
  return status_;
}

namespace {

class SingleInstancePlugin final : public Plugin {
 public:
  SingleInstancePlugin(Callback callback, std::unique_ptr<Platform> platform)
      : callback_(std::move(callback)), platform_(std::move(platform)) {}

  std::string_view name() const override { return kPluginName; }

  Result<void> setup(AppHandle& app, const nlohmann::json&) override {
    const auto names = names_for(app.context().config.identifier);
    if (!names) {
      // Nothing can be named: this copy carries on as the first, unreachable.
      std::fprintf(stderr, "single-instance: no lock, carrying on as the first copy: %s\n",
                   names.error().message.c_str());
      return {};
    }
    if (!platform_) {
      umbra::Platform* platform = umbra::platform_of(app);
      if (!platform) return fail("the application is not running");
      platform_ = platform->single_instance();
      if (!platform_) return fail("this platform has no single-instance hand-over");
    }
    if (!platform_->take_lock(*names)) {
      // A later copy: no window of ours exists yet; hand over (or not) and leave.
      hand_over(*platform_, *names);
      platform_->end_process();
      return fail("this copy should have ended after handing over");
    }
    // The endpoint must not keep the application alive: it holds it weakly.
    auto listening = platform_->listen(
        *names, [weak = app.weak(), callback = callback_](std::uint32_t kind, std::string_view bytes) {
          auto handle = weak.lock();
          if (!handle) return;
          auto message = decode_message(kind, bytes);
          if (message && callback) {
            callback(std::move(*handle), std::move(message->args), std::move(message->cwd));
          }
        });
    if (!listening) {
      // The program still runs; later copies simply will not find it.
      std::fprintf(stderr, "single-instance: later copies cannot reach this one: %s\n",
                   listening.error().message.c_str());
    }
    return {};
  }

 private:
  Callback callback_;
  std::unique_ptr<Platform> platform_;
};

}  // namespace

std::unique_ptr<Plugin> make_plugin(Callback callback, std::unique_ptr<Platform> platform) {
  return std::make_unique<SingleInstancePlugin>(std::move(callback), std::move(platform));
}

std::unique_ptr<Plugin> init(Callback callback) { return make_plugin(std::move(callback), nullptr); }

}  // namespace umbra::single_instance

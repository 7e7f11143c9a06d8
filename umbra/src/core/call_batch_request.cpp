// Batches of calls at the call endpoint: reading the body, writing the answers, and
// running the calls.
#include "core/call_batch_request.hpp"

#include <optional>
#include <utility>

#include "core/call_endpoint.hpp"
#include "core/command_dispatch.hpp"
#include "url/utf8.hpp"

namespace umbra {
namespace {

// Walks the UTF-8 text of a batch, counting in the UTF-16 units the page counted in.
class BatchCursor {
 public:
  explicit BatchCursor(std::string_view text) : text_(text) {}

  bool at_end() const { return at_ == text_.size(); }

  // A decimal number of 1 to 15 digits without a leading zero, then ":".
  std::optional<std::string_view> number() {
    const std::size_t from = at_;
    while (at_ < text_.size() && at_ - from <= 15 && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    const std::size_t digits = at_ - from;
    if (digits == 0 || digits > 15 || (digits > 1 && text_[from] == '0')) return std::nullopt;
    if (at_ >= text_.size() || text_[at_] != ':') return std::nullopt;
    ++at_;
    return text_.substr(from, digits);
  }

  std::optional<char> byte() {
    if (at_ >= text_.size()) return std::nullopt;
    return text_[at_++];
  }

  // The next `units` UTF-16 units, as UTF-8; nothing when the text ends first, is not
  // UTF-8, or the count ends inside a character.
  std::optional<std::string_view> units(std::uint64_t units) {
    const std::size_t from = at_;
    std::uint64_t counted = 0;
    while (counted < units) {
      if (at_ >= text_.size()) return std::nullopt;
      if (static_cast<unsigned char>(text_[at_]) < 0x80) {
        ++counted;
        ++at_;
        continue;
      }
      const url::DecodedCodePoint c = url::decode_utf8(text_, at_);
      if (!c.valid) return std::nullopt;
      counted += c.code_point >= 0x10000 ? 2 : 1;
      at_ += c.length;
    }
    if (counted != units) return std::nullopt;
    return text_.substr(from, at_ - from);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

std::uint64_t value_of(std::string_view digits) {
  std::uint64_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

// The bytes that a text of characters up to U+00FF stands for.
std::optional<std::vector<std::uint8_t>> latin1_bytes(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const url::DecodedCodePoint c = url::decode_utf8(text, at);
    if (!c.valid || c.code_point > 0xFF) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(c.code_point));
    at += c.length;
  }
  return out;
}

// The length of a valid UTF-8 text in UTF-16 units: one per character, and one more for
// each character of four bytes (a surrogate pair).
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    units += static_cast<std::size_t>((byte & 0xC0) != 0x80) + static_cast<std::size_t>(byte >= 0xF0);
  }
  return units;
}

void append_record(std::string& out, std::string_view id, char flag, std::string_view text) {
  out.append(id).push_back(':');
  out.push_back(flag);
  out.append(std::to_string(utf16_length(text))).push_back(':');
  out.append(text);
}

// What the calls of one batch share while their answers come in.
struct BatchAnswers {
  std::string text;
  std::size_t left = 0;
  std::function<void(std::string)> finish;

  void add(std::string_view id, const CallReply& reply) {
    append_call_answer(text, id, reply);
    if (--left == 0) finish(std::exchange(text, std::string()));
  }
};

}  // namespace

Result<std::vector<BatchedCall>> read_call_batch(std::string_view body) {
  const auto malformed = [] { return fail("the calls are not well formed"); };
  std::vector<BatchedCall> calls;
  BatchCursor cursor(body);
  if (cursor.at_end()) return malformed();
  while (!cursor.at_end()) {
    BatchedCall call;
    const auto id = cursor.number();
    const auto kind = id ? cursor.byte() : std::nullopt;
    if (!kind || (*kind != 'j' && *kind != 'b')) return malformed();
    const auto length = cursor.number();
    if (!length) return malformed();
    const auto payload = cursor.units(value_of(*length));
    if (!payload) return malformed();
    BatchCursor inner(*payload);
    const auto name_length = inner.number();
    const auto name = name_length ? inner.units(value_of(*name_length)) : std::nullopt;
    if (!name) return malformed();
    const std::string_view args =
        payload->substr(static_cast<std::size_t>(name->data() + name->size() - payload->data()));
    call.id = std::string(*id);
    call.kind = *kind;
    call.command = std::string(*name);
    if (*kind == 'b') {
      auto bytes = latin1_bytes(args);
      if (!bytes) return malformed();
      call.args = std::move(*bytes);
    } else {
      call.args.assign(args.begin(), args.end());
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

void append_call_answer(std::string& out, std::string_view id, const CallReply& reply) {
  if (reply) {
    append_record(out, id, '1', reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } else {
    append_record(out, id, '0', url::to_valid_utf8(reply.error()));
  }
}

std::vector<CallResponder> call_batch_responders(const std::vector<BatchedCall>& calls,
                                                 std::function<void(std::string)> finish) {
  // No channel would ever count down to the end: a batch of no calls is finished here.
  if (calls.empty()) {
    finish(std::string());
    return {};
  }
  auto answers = std::make_shared<BatchAnswers>();
  answers->text.reserve(calls.size() * 32);
  answers->left = calls.size();
  answers->finish = std::move(finish);
  std::vector<CallResponder> responders;
  responders.reserve(calls.size());
  for (const BatchedCall& call : calls) {
    responders.emplace_back(
        [answers, id = call.id](CallReply reply) { answers->add(id, reply); }, call.command);
  }
  return responders;
}

void run_call_batch(const std::shared_ptr<AppState>& state, Window* window,
                    const std::string& origin, std::vector<BatchedCall> calls,
                    std::vector<CallResponder> responders) {
  for (std::size_t i = 0; i < calls.size() && i < responders.size(); ++i) {
    BatchedCall& call = calls[i];
    if (call.command.empty()) {
      responders[i].answer(std::unexpected(std::string(kNoCommandNameText)));
      continue;
    }
    CallInput input{std::move(call.command), origin,
                    call.kind == 'b' ? "application/octet-stream" : "application/json",
                    [&call]() -> Result<std::vector<std::uint8_t>> { return std::move(call.args); }};
    run_call(state, window, std::move(input), std::move(responders[i]));
  }
}

}  // namespace umbra

// The body of a batch of calls: no crash and no over-read on any bytes, and for a batch
// that is accepted, the calls written back in the same records give the body again (the
// records have one spelling) and read back the same; each
// call's answer record reads back, with the page's rules, as the answer; and the batch's
// reply channels, answered or dropped in any order, finish the batch exactly once with
// one answer per call.
// Input: the body as it stands.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/call_batch_request.hpp"
#include "fuzz_input.hpp"
#include "url/utf8.hpp"

namespace {

using zintu_fuzz::property_failed;

// UTF-16 units of a valid UTF-8 text, counted from its bytes alone.
std::size_t units_of(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

bool valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto c = umbra::url::decode_utf8(text, at);
    if (!c.valid) return false;
    at += c.length;
  }
  return true;
}

// The calls written as the page writes them: byte arguments one character per byte.
std::string write_batch(const std::vector<umbra::BatchedCall>& calls) {
  std::string out;
  for (const auto& call : calls) {
    std::string args;
    if (call.kind == 'b') {
      for (const std::uint8_t byte : call.args) umbra::url::append_utf8(args, byte);
    } else {
      args.assign(call.args.begin(), call.args.end());
    }
    const std::string payload = std::to_string(units_of(call.command)) + ":" + call.command + args;
    out += call.id + ":" + call.kind + std::to_string(units_of(payload)) + ":" + payload;
  }
  return out;
}

struct AnswerRecord {
  std::string id;
  char flag;
  std::string text;
};

// Answer records read with the rules of the page's reader: a number of 1 to 15 digits
// without a leading zero, the flag "1" or "0", the length in UTF-16 units, the text.
std::optional<std::vector<AnswerRecord>> read_answers(std::string_view text) {
  const auto number = [&text](std::size_t& at) -> std::optional<std::uint64_t> {
    const std::size_t from = at;
    while (at < text.size() && at - from <= 15 && text[at] >= '0' && text[at] <= '9') ++at;
    const std::size_t digits = at - from;
    if (digits == 0 || digits > 15 || (digits > 1 && text[from] == '0')) return std::nullopt;
    if (at >= text.size() || text[at] != ':') return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = from; i < at; ++i) value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    ++at;
    return value;
  };
  std::vector<AnswerRecord> out;
  if (text.empty()) return std::nullopt;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t id_from = at;
    if (!number(at)) return std::nullopt;
    AnswerRecord record{std::string(text.substr(id_from, at - 1 - id_from)), '\0', {}};
    if (at >= text.size() || (text[at] != '0' && text[at] != '1')) return std::nullopt;
    record.flag = text[at++];
    const auto length = number(at);
    if (!length) return std::nullopt;
    const std::size_t from = at;
    std::uint64_t counted = 0;
    while (counted < *length) {
      if (at >= text.size()) return std::nullopt;
      const auto c = umbra::url::decode_utf8(text, at);
      if (!c.valid) return std::nullopt;
      counted += c.code_point >= 0x10000 ? 2 : 1;
      at += c.length;
    }
    if (counted != *length) return std::nullopt;
    record.text = std::string(text.substr(from, at - from));
    out.push_back(std::move(record));
  }
  return out;
}

void check_calls(const std::vector<umbra::BatchedCall>& calls, std::string_view body) {
  if (calls.empty()) property_failed("an accepted batch without calls", body);
  for (const auto& call : calls) {
    if (call.id.empty() || call.id.size() > 15 || (call.id.size() > 1 && call.id[0] == '0') ||
        call.id.find_first_not_of("0123456789") != std::string::npos) {
      property_failed("a call id that is not a number", call.id);
    }
    if (call.kind != 'j' && call.kind != 'b') property_failed("a call of an unknown kind", body);
    if (!valid_utf8(call.command)) property_failed("a call name that is not UTF-8", call.command);
    const std::string_view args(reinterpret_cast<const char*>(call.args.data()), call.args.size());
    if (call.kind == 'j' && !valid_utf8(args)) property_failed("JSON arguments that are not UTF-8", args);
  }
}

// Each call answered alone reads back as its answer.
void check_answers(const std::vector<umbra::BatchedCall>& calls) {
  for (const auto& call : calls) {
    const std::string_view args(reinterpret_cast<const char*>(call.args.data()), call.args.size());
    auto json = nlohmann::json::parse(args, nullptr, /*allow_exceptions=*/false);
    const umbra::CallReply replies[] = {
        json.is_discarded() ? nlohmann::json(std::string(args)) : std::move(json),
        std::unexpected(std::string(args)),
        std::unexpected(call.command),
    };
    for (const umbra::CallReply& reply : replies) {
      std::string out;
      umbra::append_call_answer(out, call.id, reply);
      const auto records = read_answers(out);
      if (!records || records->size() != 1) property_failed("an answer record does not read back", out);
      const AnswerRecord& record = records->front();
      if (record.id != call.id) property_failed("an answer record of another id", out);
      const std::string expected =
          reply ? reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                : umbra::url::to_valid_utf8(reply.error());
      if (record.flag != (reply ? '1' : '0') || record.text != expected) {
        property_failed("an answer record reads back different", out);
      }
    }
  }
}

// The reply channels, answered, answered twice or dropped as the input's bytes say, finish
// the batch once, with one answer per call.
void check_channels(const std::vector<umbra::BatchedCall>& calls) {
  std::vector<std::string> finished;
  {
    auto responders = umbra::call_batch_responders(
        calls, [&finished](std::string answers) { finished.push_back(std::move(answers)); });
    if (responders.size() != calls.size()) property_failed("a channel count unlike the calls", "");
    for (std::size_t i = 0; i < responders.size(); ++i) {
      const std::uint8_t choice = calls[i].args.empty() ? 0 : calls[i].args.front();
      if (choice % 3 == 0) continue;  // dropped when the channels go
      responders[i].answer(choice % 3 == 1 ? umbra::CallReply(nlohmann::json(i))
                                           : umbra::CallReply(std::unexpected(calls[i].command)));
      if (choice & 4) responders[i].answer(nlohmann::json("again"));
    }
  }
  if (finished.size() != 1) property_failed("a batch not finished exactly once", "");
  const auto records = read_answers(finished[0]);
  if (!records || records->size() != calls.size()) property_failed("the answers of a batch", finished[0]);
  std::map<std::string, std::size_t> expected, answered;
  for (const auto& call : calls) ++expected[call.id];
  for (const auto& record : *records) ++answered[record.id];
  if (expected != answered) property_failed("the answers of a batch are not one per call", finished[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = zintu_fuzz::as_text(data, size);
  const auto calls = umbra::read_call_batch(body);
  if (!calls) return 0;
  check_calls(*calls, body);
  const std::string written = write_batch(*calls);
  if (written != body) property_failed("written calls are not the body they were read from", written);
  const auto again = umbra::read_call_batch(written);
  if (!again) property_failed("written calls do not read back", written);
  if (again->size() != calls->size()) property_failed("written calls read back as others", written);
  for (std::size_t i = 0; i < calls->size(); ++i) {
    const auto& a = (*calls)[i];
    const auto& b = (*again)[i];
    if (a.id != b.id || a.kind != b.kind || a.command != b.command || a.args != b.args) {
      property_failed("written calls read back different", written);
    }
  }
  check_answers(*calls);
  check_channels(*calls);
  return 0;
}

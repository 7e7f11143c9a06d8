// The call endpoint's gate, argument reading and answers.
#include "core/call_endpoint.hpp"

#include "core/call_key.hpp"
#include "core/json_text.hpp"
#include "umbra/url.hpp"
#include "url/utf8.hpp"

namespace umbra {
namespace {

// Strict percent-decoding: a "%" must be followed by two hex digits.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = url::hex_value(text[i + 1]);
    const int low = url::hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

bool starts_with_type(std::string_view content_type, std::string_view type) {
  if (content_type.size() < type.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    char c = content_type[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != type[i]) return false;
  }
  return content_type.size() == type.size() || content_type[type.size()] == ';' ||
         content_type[type.size()] == ' ';
}

// The command name of an address the page-side call writes for a plain name, e.g.
// "umbra-ipc://localhost/__call/plugin:window|inner_size": the prefix exactly, then one
// path segment of characters that the URL parser keeps as they are and that is no dot
// segment. Anything else (escapes, another host, a query) goes through the parser.
std::optional<std::string_view> plain_call_name(std::string_view uri) {
  if (!uri.starts_with(kCallEndpoint)) return std::nullopt;
  const std::string_view name = uri.substr(kCallEndpoint.size());
  bool all_dots = true;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == ':' || c == '|' || c == '.';
    if (!plain) return std::nullopt;
    if (c != '.') all_dots = false;
  }
  if (all_dots) return std::nullopt;
  return name;
}

}  // namespace

std::optional<std::string> decode_call_name(std::string_view encoded) {
  return percent_decode(encoded);
}

Result<void> admit_call_sender(const CallRequestFacts& request, std::string_view expected_key) {
  // Requests that a page can make without the page-side call (forms, images, frames,
  // no-cors fetches) carry no Origin; sandboxed and opaque documents send "null".
  if (!request.origin || request.origin->empty()) return fail("a call without an Origin");
  if (*request.origin == "null") return fail("a call from an opaque origin");
  if (!request.key || !call_key_matches(expected_key, *request.key)) {
    return fail("a call without the call key");
  }
  if (request.method != "POST") return fail("a call must be a POST request");
  return {};
}

Result<std::string> admit_call_request(const CallRequestFacts& request,
                                       std::string_view expected_key) {
  if (auto sender = admit_call_sender(request, expected_key); !sender) {
    return std::unexpected(std::move(sender.error()));
  }
  if (const auto plain = plain_call_name(request.uri)) return std::string(*plain);
  auto url = parse_url(request.uri);
  if (!url || url->scheme() != kCallScheme || url->hostname() != kCallHost) {
    return fail("not an address of the call endpoint");
  }
  const std::string path = url->pathname();
  if (!path.starts_with(kCallPathPrefix)) return fail("not an address of the call endpoint");
  auto command = percent_decode(std::string_view(path).substr(kCallPathPrefix.size()));
  if (!command || command->empty()) return fail(std::string(kNoCommandNameText));
  return std::move(*command);
}

Result<CallPayload> read_call_payload(std::string_view content_type,
                                      std::vector<std::uint8_t> body) {
  if (starts_with_type(content_type, "application/octet-stream")) {
    return CallPayload{std::move(body)};
  }
  if (body.empty()) return CallPayload{nlohmann::json::object()};
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  switch (check_json_text(text)) {
    case JsonTextProblem::None: break;
    case JsonTextProblem::NulByte: return fail("the arguments are not JSON");
    case JsonTextProblem::TooDeep:
      return fail("the arguments are nested more than " + std::to_string(kMaxJsonNesting) + " deep");
  }
  auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return fail("the arguments are not JSON");
  return CallPayload{std::move(json)};
}

CallAnswer call_answer(const CallReply& reply) {
  if (reply) {
    // Text that is not UTF-8 is sent with replacement characters rather than not at all.
    return {200, "application/json",
            reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  }
  return {400, "text/plain; charset=utf-8", reply.error()};
}

}  // namespace umbra

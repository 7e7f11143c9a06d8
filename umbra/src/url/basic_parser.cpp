// The basic URL parser: a state machine over the input bytes. Code points outside
// ASCII only ever get percent-encoded or passed on to the host parser, so the machine
// works on bytes and hands whole UTF-8 sequences to the encoders.
#include "url/basic_parser.hpp"

#include <array>
#include <cstring>

#include "url/utf8.hpp"

namespace umbra::url {
namespace {

constexpr int kEof = -1;

constexpr bool is_scheme_code_point(char c) {
  return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.';
}

// The bytes that end a run of the authority and of the host states (with "\\" in
// special URLs).
constexpr std::array<bool, 256> stop_table(std::string_view stops) {
  std::array<bool, 256> table{};
  for (const char c : stops) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr auto kAuthorityStops = stop_table("@/?#");
constexpr auto kSpecialAuthorityStops = stop_table("@/?#\\");
constexpr auto kHostStops = stop_table(":/?#[]");
constexpr auto kSpecialHostStops = stop_table(":/?#[]\\");

constexpr bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// A Windows drive letter: an ASCII letter and ":" or "|" ("normalized" only with ":").
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != b[i]) return false;
  }
  return true;
}
bool is_single_dot_segment(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

void shorten_path(UrlRecord& url) {
  auto& path = url.path;
  if (url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

// Whether the text holds an ASCII tab or newline. Eight bytes at a time: a word with
// no byte below 0x0E (tab, LF and CR are 0x09, 0x0A, 0x0D) needs no closer look.
bool has_tab_or_newline(std::string_view input) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= input.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, input.data() + i, 8);
    if (((word - kOnes * 0x0E) & ~word & kHighs) == 0) continue;
    for (std::size_t j = i; j < i + 8; ++j) {
      const char c = input[j];
      if (c == '\t' || c == '\n' || c == '\r') return true;
    }
  }
  for (; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '\t' || c == '\n' || c == '\r') return true;
  }
  return false;
}

// The input without leading/trailing C0 control or space (plain parse only) and without
// ASCII tab or newline anywhere; `storage` is used only when something must be removed.
std::string_view clean_input(std::string_view input, bool strip, std::string& storage) {
  if (strip) {
    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  }
  if (!has_tab_or_newline(input)) return input;
  storage.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') storage.push_back(c);
  }
  return storage;
}

class Parser {
 public:
  Parser(std::string_view input, const UrlRecord* base, UrlRecord& url, std::optional<State> override)
      : in_(input),
        base_(base),
        url_(url),
        override_(override),
        state_(override.value_or(State::SchemeStart)),
        special_(is_special_scheme(url.scheme)) {}

  Result<void> run();

 private:
  int at(std::size_t i) const { return i < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof; }
  bool special() const { return special_; }
  void set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = is_special_scheme(url_.scheme);
  }
  bool has_override() const { return override_.has_value(); }

  // Appends the code point starting at p_ percent-encoded with `set`; moves p_ to the
  // last byte of that code point.
  void encode_code_point(std::string& out, EncodeSet set) {
    const auto b = static_cast<unsigned char>(in_[p_]);
    if (b < 0x80) {
      if (in_encode_set(b, set)) {
        percent_encode_append(out, in_.substr(p_, 1), set);
      } else {
        out.push_back(static_cast<char>(b));
      }
      return;
    }
    const auto d = decode_utf8(in_, p_);
    percent_encode_append(out, in_.substr(p_, d.length), set);
    p_ += d.length - 1;
  }

  // What a state handler tells the loop: go on, stop with success, stop with the
  // failure described in error_.
  enum class Flow : std::uint8_t { Continue, Done, Failed };
  Flow fail_with(const char* message) {
    error_ = message;
    return Flow::Failed;
  }
  Flow fail_with(Error e) {
    error_ = std::move(e.message);
    return Flow::Failed;
  }
  Flow scheme_start(int c);
  Flow scheme(int c);
  Flow after_scheme();
  Flow no_scheme(int c);
  Flow authority(int c);
  Flow host(int c);
  Flow port(int c);
  Flow file(int c);
  Flow file_slash(int c);
  Flow file_host(int c);
  Flow path_start(int c);
  Flow path(int c);
  Flow opaque_path(int c);
  Flow query(int c);
  Flow relative(int c);
  Flow relative_slash(int c);

  void back() { --p_; }  // wraps on 0; the loop's increment brings it back

  std::string_view in_;
  const UrlRecord* base_;
  UrlRecord& url_;
  std::optional<State> override_;
  State state_;
  std::size_t p_ = 0;
  std::string buffer_;
  bool special_ = false;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::string error_;
};

Result<void> Parser::run() {
  for (;; ++p_) {
    const int c = at(p_);
    Flow step = Flow::Continue;
    switch (state_) {
      case State::SchemeStart: step = scheme_start(c); break;
      case State::Scheme: step = scheme(c); break;
      case State::NoScheme: step = no_scheme(c); break;
      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p_ + 1) == '/') {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++p_;
        } else {
          state_ = State::Relative;
          back();
        }
        break;
      case State::PathOrAuthority:
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          back();
        }
        break;
      case State::Relative: step = relative(c); break;
      case State::RelativeSlash: step = relative_slash(c); break;
      case State::SpecialAuthoritySlashes:
        if (c == '/' && at(p_ + 1) == '/') {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++p_;
        } else {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          back();
        }
        break;
      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          back();
        }
        break;
      case State::Authority: step = authority(c); break;
      case State::Host:
      case State::Hostname: step = host(c); break;
      case State::Port: step = port(c); break;
      case State::File: step = file(c); break;
      case State::FileSlash: step = file_slash(c); break;
      case State::FileHost: step = file_host(c); break;
      case State::PathStart: step = path_start(c); break;
      case State::Path: step = path(c); break;
      case State::OpaquePath: step = opaque_path(c); break;
      case State::Query: step = query(c); break;
      case State::Fragment:
        if (c != kEof) {
          // The rest of the input is the fragment.
          if (!url_.fragment) url_.fragment.emplace();
          percent_encode_append(*url_.fragment, in_.substr(p_), EncodeSet::Fragment);
          return Result<void>{};
        }
        break;
    }
    if (step == Flow::Done) return Result<void>{};
    if (step == Flow::Failed) return fail(std::move(error_));
    // At the end, unless the state moved the pointer back to run once more on EOF.
    if (c == kEof && p_ == in_.size()) return Result<void>{};
  }
}

Parser::Flow Parser::scheme_start(int c) {
  if (c != kEof && is_ascii_alpha(static_cast<char>(c)) && !has_override()) {
    // The plain parse reads the whole scheme at once: letters, digits, "+", "-" and
    // "." up to a ":". Without the ":" there is no scheme and the parse starts over.
    std::size_t end = p_ + 1;
    while (end < in_.size() && is_scheme_code_point(in_[end])) ++end;
    if (end == in_.size() || in_[end] != ':') {
      state_ = State::NoScheme;
      p_ = static_cast<std::size_t>(-1);
      return Flow::Continue;
    }
    url_.scheme.assign(in_.substr(p_, end - p_));
    for (char& ch : url_.scheme) ch = ascii_lower(ch);
    special_ = is_special_scheme(url_.scheme);
    p_ = end;
    return after_scheme();
  }
  if (c != kEof && is_ascii_alpha(static_cast<char>(c))) {
    buffer_.push_back(ascii_lower(static_cast<char>(c)));
    state_ = State::Scheme;
  } else if (!has_override()) {
    state_ = State::NoScheme;
    back();
  } else {
    return fail_with("scheme must start with a letter");
  }
  return Flow::Continue;
}

Parser::Flow Parser::scheme(int c) {
  const auto scheme_code_point = [](int ch) {
    return ch != kEof && is_scheme_code_point(static_cast<char>(ch));
  };
  if (scheme_code_point(c)) {
    // Take the whole run of scheme code points at once.
    std::size_t end = p_;
    while (scheme_code_point(at(end))) ++end;
    const std::size_t start = buffer_.size();
    buffer_.append(in_.substr(p_, end - p_));
    for (std::size_t i = start; i < buffer_.size(); ++i) buffer_[i] = ascii_lower(buffer_[i]);
    p_ = end - 1;
    return Flow::Continue;
  }
  if (c == ':') {
    if (has_override()) {
      const bool url_special = special();
      const bool buffer_special = is_special_scheme(buffer_);
      if (url_special != buffer_special) return Flow::Done;
      if ((includes_credentials(url_) || url_.port) && buffer_ == "file") return Flow::Done;
      if (url_.scheme == "file" && url_.host && url_.host->empty()) return Flow::Done;
    }
    set_scheme(std::move(buffer_));
    buffer_.clear();
    if (has_override()) {
      if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
      return Flow::Done;
    }
    return after_scheme();
  }
  if (!has_override()) {
    buffer_.clear();
    state_ = State::NoScheme;
    p_ = static_cast<std::size_t>(-1);  // start over from the first code point
    return Flow::Continue;
  }
  return fail_with("invalid scheme");
}

// The plain parse once the scheme and its ":" (at p_) have been read.
Parser::Flow Parser::after_scheme() {
  if (url_.scheme == "file") {
    state_ = State::File;
  } else if (special() && base_ && base_->scheme == url_.scheme) {
    state_ = State::SpecialRelativeOrAuthority;
  } else if (special()) {
    state_ = State::SpecialAuthoritySlashes;
  } else if (at(p_ + 1) == '/') {
    state_ = State::PathOrAuthority;
    ++p_;
  } else {
    url_.opaque_path = true;
    url_.path.assign(1, std::string{});
    state_ = State::OpaquePath;
  }
  return Flow::Continue;
}

Parser::Flow Parser::no_scheme(int c) {
  if (!base_ || (base_->opaque_path && c != '#')) return fail_with("relative URL without a base");
  if (base_->opaque_path && c == '#') {
    set_scheme(base_->scheme);
    url_.path = base_->path;
    url_.opaque_path = true;
    url_.query = base_->query;
    url_.fragment.emplace();
    state_ = State::Fragment;
  } else if (base_->scheme != "file") {
    state_ = State::Relative;
    back();
  } else {
    state_ = State::File;
    back();
  }
  return Flow::Continue;
}

Parser::Flow Parser::relative(int c) {
  if (!base_) return fail_with("relative URL without a base");  // only reachable through a state override
  set_scheme(base_->scheme);
  if (c == '/' || (special() && c == '\\')) {
    state_ = State::RelativeSlash;
    return Flow::Continue;
  }
  url_.username = base_->username;
  url_.password = base_->password;
  url_.host = base_->host;
  url_.port = base_->port;
  // Only what the URL keeps of the base is copied: a relative path drops the base's
  // query and its last segment.
  if (c == '?') {
    url_.path = base_->path;
    url_.query.emplace();
    state_ = State::Query;
  } else if (c == '#') {
    url_.path = base_->path;
    url_.query = base_->query;
    url_.fragment.emplace();
    state_ = State::Fragment;
  } else if (c != kEof) {
    const auto& path = base_->path;
    if (url_.scheme == "file") {
      url_.path = path;
      shorten_path(url_);
    } else {
      url_.path.reserve(path.size() + 3);
      url_.path.assign(path.begin(), path.empty() ? path.end() : path.end() - 1);
    }
    state_ = State::Path;
    back();
  } else {
    url_.path = base_->path;
    url_.query = base_->query;
  }
  return Flow::Continue;
}

Parser::Flow Parser::relative_slash(int c) {
  if (!base_) return fail_with("relative URL without a base");
  if (special() && (c == '/' || c == '\\')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    state_ = State::Authority;
  } else {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
    state_ = State::Path;
    back();
  }
  return Flow::Continue;
}

Parser::Flow Parser::authority(int c) {
  if (c == '@') {
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    // The buffer is percent-encoded code point by code point into user name and
    // password, split at the first ":".
    std::string_view rest = buffer_;
    if (!password_token_seen_) {
      const auto colon = rest.find(':');
      percent_encode_append(url_.username, rest.substr(0, colon), EncodeSet::Userinfo);
      if (colon != std::string_view::npos) {
        password_token_seen_ = true;
        rest.remove_prefix(colon + 1);
      } else {
        rest = {};
      }
    }
    if (password_token_seen_) percent_encode_append(url_.password, rest, EncodeSet::Userinfo);
    buffer_.clear();
  } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) return fail_with("missing host after credentials");
    p_ -= buffer_.size() + 1;
    buffer_.clear();
    state_ = State::Host;
  } else {
    // Take the run up to the next delimiter at once. The buffer is empty here (it is
    // emptied at every "@"), so a run that ends the authority is the host: read it
    // again in the host state without buffering it.
    std::size_t end = p_ + 1;
    const auto& stops = special() ? kSpecialAuthorityStops : kAuthorityStops;
    while (end < in_.size() && !stops[static_cast<unsigned char>(in_[end])]) ++end;
    if (end < in_.size() && in_[end] == '@') {
      buffer_.append(in_.substr(p_, end - p_));
      p_ = end - 1;
    } else {
      back();
      state_ = State::Host;
    }
  }
  return Flow::Continue;
}

Parser::Flow Parser::host(int c) {
  if (has_override() && url_.scheme == "file") {
    back();
    state_ = State::FileHost;
  } else if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return fail_with("missing host");
    if (override_ == State::Hostname) return fail_with("port not allowed here");
    auto parsed = parse_host(buffer_, !special());
    if (!parsed) return fail_with(std::move(parsed.error()));
    url_.host = std::move(*parsed);
    buffer_.clear();
    state_ = State::Port;
  } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    back();
    if (special() && buffer_.empty()) return fail_with("missing host");
    if (has_override() && buffer_.empty() && (includes_credentials(url_) || url_.port)) {
      return fail_with("host cannot be emptied here");
    }
    auto parsed = parse_host(buffer_, !special());
    if (!parsed) return fail_with(std::move(parsed.error()));
    url_.host = std::move(*parsed);
    buffer_.clear();
    state_ = State::PathStart;
    if (has_override()) return Flow::Done;
  } else {
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    // Take the run up to the next code point that matters here at once.
    std::size_t end = p_ + 1;
    const auto& stops = special() ? kSpecialHostStops : kHostStops;
    while (end < in_.size() && !stops[static_cast<unsigned char>(in_[end])]) ++end;
    buffer_.append(in_.substr(p_, end - p_));
    p_ = end - 1;
  }
  return Flow::Continue;
}

Parser::Flow Parser::port(int c) {
  if (c != kEof && is_ascii_digit(static_cast<char>(c))) {
    buffer_.push_back(static_cast<char>(c));
    return Flow::Continue;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') || has_override()) {
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (const char d : buffer_) {
        value = value * 10 + static_cast<std::uint32_t>(d - '0');
        if (value > 65535) return fail_with("port out of range");
      }
      if (default_port(url_.scheme) == value) {
        url_.port.reset();
      } else {
        url_.port = static_cast<std::uint16_t>(value);
      }
      buffer_.clear();
      if (has_override()) return Flow::Done;
    }
    if (has_override()) return fail_with("invalid port");
    state_ = State::PathStart;
    back();
    return Flow::Continue;
  }
  return fail_with("invalid port");
}

Parser::Flow Parser::file(int c) {
  if (url_.scheme != "file") set_scheme("file");
  url_.host.emplace();
  if (c == '/' || c == '\\') {
    state_ = State::FileSlash;
  } else if (base_ && base_->scheme == "file") {
    url_.host = base_->host;
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == '?') {
      url_.query.emplace();
      state_ = State::Query;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = State::Fragment;
    } else if (c != kEof) {
      url_.query.reset();
      if (!starts_with_windows_drive_letter(in_.substr(p_))) {
        shorten_path(url_);
      } else {
        url_.path.clear();
      }
      state_ = State::Path;
      back();
    }
  } else {
    state_ = State::Path;
    back();
  }
  return Flow::Continue;
}

Parser::Flow Parser::file_slash(int c) {
  if (c == '/' || c == '\\') {
    state_ = State::FileHost;
  } else {
    if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      if (!starts_with_windows_drive_letter(p_ < in_.size() ? in_.substr(p_) : std::string_view{}) &&
          !base_->path.empty() && is_normalized_windows_drive_letter(base_->path[0])) {
        url_.path.push_back(base_->path[0]);
      }
    }
    state_ = State::Path;
    back();
  }
  return Flow::Continue;
}

Parser::Flow Parser::file_host(int c) {
  if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
    back();
    if (!has_override() && is_windows_drive_letter(buffer_)) {
      // The buffer is kept: the path state takes it as the first segment.
      state_ = State::Path;
    } else if (buffer_.empty()) {
      url_.host.emplace();
      if (has_override()) return Flow::Done;
      state_ = State::PathStart;
    } else {
      auto parsed = parse_host(buffer_, false);
      if (!parsed) return fail_with(std::move(parsed.error()));
      if (*parsed == "localhost") parsed->clear();
      url_.host = std::move(*parsed);
      if (has_override()) return Flow::Done;
      buffer_.clear();
      state_ = State::PathStart;
    }
  } else {
    buffer_.push_back(static_cast<char>(c));
  }
  return Flow::Continue;
}

Parser::Flow Parser::path_start(int c) {
  if (special()) {
    state_ = State::Path;
    if (c != '/' && c != '\\') back();
  } else if (!has_override() && c == '?') {
    url_.query.emplace();
    state_ = State::Query;
  } else if (!has_override() && c == '#') {
    url_.fragment.emplace();
    state_ = State::Fragment;
  } else if (c != kEof) {
    state_ = State::Path;
    if (c != '/') back();
  } else if (has_override() && !url_.host) {
    url_.path.emplace_back();
  }
  return Flow::Continue;
}

Parser::Flow Parser::path(int c) {
  const bool slash = c == '/' || (special() && c == '\\');
  if (c == kEof || slash || (!has_override() && (c == '?' || c == '#'))) {
    if (is_double_dot_segment(buffer_)) {
      shorten_path(url_);
      if (!slash) url_.path.emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
      if (!slash) url_.path.emplace_back();
    } else {
      if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
      // Room for a few segments at once, so that a typical path grows the list once.
      if (url_.path.capacity() == 0) url_.path.reserve(4);
      url_.path.push_back(buffer_);
    }
    buffer_.clear();
    if (c == '?') {
      url_.query.emplace();
      state_ = State::Query;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = State::Fragment;
    }
  } else {
    // Take the run of code points that need no encoding at once.
    std::size_t end = p_;
    while (end < in_.size()) {
      const auto b = static_cast<unsigned char>(in_[end]);
      if (b >= 0x80 || in_encode_set(b, EncodeSet::Path) || b == '/' || (b == '\\' && special())) break;
      ++end;
    }
    if (end > p_) {
      buffer_.append(in_.substr(p_, end - p_));
      p_ = end - 1;
    } else {
      encode_code_point(buffer_, EncodeSet::Path);
    }
  }
  return Flow::Continue;
}

Parser::Flow Parser::opaque_path(int c) {
  if (url_.path.empty()) url_.path.emplace_back();  // a record handed in without its opaque path
  if (c == '?') {
    url_.query.emplace();
    state_ = State::Query;
  } else if (c == '#') {
    url_.fragment.emplace();
    state_ = State::Fragment;
  } else if (c == ' ') {
    // A space right before the query or fragment is escaped, so that it survives
    // serialisation and re-parsing.
    const int next = at(p_ + 1);
    url_.path[0] += (next == '?' || next == '#') ? "%20" : " ";
  } else if (c != kEof) {
    encode_code_point(url_.path[0], EncodeSet::C0Control);
  }
  return Flow::Continue;
}

Parser::Flow Parser::query(int c) {
  if (c == kEof) return Flow::Continue;
  // The query runs to the first "#" (or to the end with a state override).
  std::size_t end = has_override() ? std::string_view::npos : in_.find('#', p_);
  if (end == std::string_view::npos) end = in_.size();
  if (!url_.query) url_.query.emplace();
  percent_encode_append(*url_.query, in_.substr(p_, end - p_),
                        special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
  p_ = end;
  if (end < in_.size()) {
    url_.fragment.emplace();
    state_ = State::Fragment;
  } else {
    back();  // let the loop see EOF
  }
  return Flow::Continue;
}

}  // namespace

Result<void> basic_parse(std::string_view input, const UrlRecord* base, UrlRecord& url,
                         std::optional<State> state_override) {
  std::string storage;
  const std::string_view cleaned = clean_input(input, !state_override.has_value(), storage);
  Parser parser(cleaned, base, url, state_override);
  return parser.run();
}

}  // namespace umbra::url

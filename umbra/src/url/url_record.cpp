// The URL record's serialisation, the getters of the URL API and the entry points.
#include <charconv>

#include "url/basic_parser.hpp"

namespace umbra {

// Switching on the length first means each case compares against at most two names.
bool is_special_scheme(std::string_view scheme) {
  switch (scheme.size()) {
    case 2: return scheme == "ws";
    case 3: return scheme == "ftp" || scheme == "wss";
    case 4: return scheme == "http" || scheme == "file";
    case 5: return scheme == "https";
    default: return false;
  }
}

// "file" and non-special schemes have no default port.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

namespace url {
namespace {

void append_port(std::string& out, std::uint16_t port) {
  // Six bytes hold the five digits of 65535.
  char buf[6];
  const auto r = std::to_chars(buf, buf + sizeof buf, port);
  out.append(buf, r.ptr);
}

void append_path(std::string& out, const UrlRecord& url) {
  // An opaque path is held as its first element and written without a leading "/".
  if (url.opaque_path) {
    if (!url.path.empty()) out += url.path[0];
    return;
  }
  for (const auto& segment : url.path) {
    out.push_back('/');
    out += segment;
  }
}

}  // namespace

bool includes_credentials(const UrlRecord& url) { return !url.username.empty() || !url.password.empty(); }

// True for a missing or empty host, and for every "file" URL.
bool cannot_have_username_password_port(const UrlRecord& url) {
  return !url.host || url.host->empty() || url.scheme == "file";
}

void set_username(UrlRecord& url, std::string_view username) {
  url.username = percent_encode(username, EncodeSet::Userinfo);
}

void set_password(UrlRecord& url, std::string_view password) {
  url.password = percent_encode(password, EncodeSet::Userinfo);
}

std::string serialize_path(const UrlRecord& url) {
  std::string out;
  append_path(out, url);
  return out;
}

std::string serialize_url(const UrlRecord& url, bool exclude_fragment) {
  std::string out;
  // The estimate reserves 3 for "://", 2 for ":" and "@" around the credentials, and 6 for ":"
  // plus up to five port digits. Each path segment adds one for its "/".
  std::size_t size = url.scheme.size() + 3 + url.username.size() + url.password.size() + 2 +
                     (url.host ? url.host->size() : 0) + 6;
  for (const auto& segment : url.path) size += segment.size() + 1;
  size += (url.query ? url.query->size() + 1 : 0) + (url.fragment ? url.fragment->size() + 1 : 0);
  out.reserve(size);
  out += url.scheme;
  out.push_back(':');
  if (url.host) {
    out += "//";
    if (includes_credentials(url)) {
      out += url.username;
      // An empty password is left out together with its ":", so "user@" appears when only the
      // username is set.
      if (!url.password.empty()) {
        out.push_back(':');
        out += url.password;
      }
      out.push_back('@');
    }
    out += *url.host;
    if (url.port) {
      out.push_back(':');
      append_port(out, *url.port);
    }
  } else if (!url.opaque_path && url.path.size() > 1 && url.path[0].empty()) {
    // Keeps "//" at the start of a host-less path from reading as an authority.
    out += "/.";
  }
  append_path(out, url);
  if (url.query) {
    out.push_back('?');
    out += *url.query;
  }
  if (!exclude_fragment && url.fragment) {
    out.push_back('#');
    out += *url.fragment;
  }
  return out;
}

}  // namespace url

std::string Url::href() const { return url::serialize_url(record_); }

std::string Url::origin() const {
  const auto& s = record_.scheme;
  if (s == "blob") {
    // The origin of the URL inside, when that is an http(s) URL.
    auto inner = parse_url(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  // Only these schemes have a tuple origin, so "file" and all others give "null".
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out = s;
    out += "://";
    out += record_.host.value_or("");
    if (record_.port) {
      out.push_back(':');
      url::append_port(out, *record_.port);
    }
    return out;
  }
  return "null";
}

std::string Url::protocol() const { return record_.scheme + ":"; }
std::string Url::username() const { return record_.username; }
std::string Url::password() const { return record_.password; }

std::string Url::host() const {
  if (!record_.host) return {};
  std::string out = *record_.host;
  if (record_.port) {
    out.push_back(':');
    url::append_port(out, *record_.port);
  }
  return out;
}

std::string Url::hostname() const { return record_.host.value_or(""); }

std::string Url::port() const {
  std::string out;
  if (record_.port) url::append_port(out, *record_.port);
  return out;
}

std::string Url::pathname() const { return url::serialize_path(record_); }

std::string Url::search() const {
  // An empty query gives "" here even though href still ends in "?".
  if (!record_.query || record_.query->empty()) return {};
  return "?" + *record_.query;
}

std::string Url::hash() const {
  if (!record_.fragment || record_.fragment->empty()) return {};
  return "#" + *record_.fragment;
}

Result<Url> parse_url(std::string_view input, const Url* base) {
  // Parsed straight into the result, so that the record is never moved.
  Result<Url> url(std::in_place);
  // On failure, the record already filled in is dropped and the error is put in its place.
  auto parsed = url::basic_parse(input, base ? &base->record() : nullptr, url->record_, std::nullopt);
  if (!parsed) url = std::unexpected(std::move(parsed.error()));
  return url;  // one object on every path, so it is constructed in the caller's place
}

Result<Url> parse_url(std::string_view input, std::string_view base) {
  auto parsed_base = parse_url(base);
  // The base's own error is kept behind a prefix that says it was the base that failed.
  if (!parsed_base) return std::unexpected(Error{"invalid base URL: " + parsed_base.error().message});
  return parse_url(input, &*parsed_base);
}

}  // namespace umbra

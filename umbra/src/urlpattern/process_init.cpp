// Turns a URLPatternInit into the components to compile (for a pattern) or to match
// (for an input): base URL inheritance, separators stripped, canonicalisation.
#include "url/basic_parser.hpp"
#include "urlpattern/canonicalize.hpp"
#include "urlpattern/component.hpp"

namespace umbra::urlpattern {
namespace {

// Base URL components are escaped for patterns so their characters are matched literally rather
// than read as pattern syntax; for other init types they are copied unchanged.
std::string base_string(std::string_view input, InitType type) {
  if (type != InitType::pattern) return std::string(input);
  return escape_pattern_string(input);
}

// A leading "/" always makes a pathname absolute; outside URL inputs, an escaped "\/" or a group
// opening "{/" also does. For example, "{/x}?" is absolute as a pattern but not as a URL.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

bool is_special_scheme_name(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" ||
         scheme == "ws" || scheme == "wss";
}

}  // namespace

// The result starts from `defaults`, with base_url cleared so it never leaks into the result. Base
// components are inherited first, then each component present in `init` overwrites its field, so
// explicit values always win.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                    const UrlPatternInit& defaults) {
  UrlPatternInit result = defaults;
  result.base_url.reset();
  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = parse_url(*init.base_url);
    if (!parsed) return fail("invalid base URL \"" + *init.base_url + "\": " + parsed.error().message);
    base = std::move(*parsed);
    const UrlRecord& b = base->record();
    const bool has_protocol = init.protocol.has_value();
    const bool has_hostname = init.hostname.has_value();
    const bool has_port = init.port.has_value();
    const bool has_username = init.username.has_value();
    const bool has_pathname = init.pathname.has_value();
    const bool has_search = init.search.has_value();
    if (!has_protocol) result.protocol = base_string(b.scheme, type);
    // Username and password are inherited only for non-pattern types, and only when no earlier
    // component (protocol, hostname, port) or username is given.
    if (type != InitType::pattern && !has_protocol && !has_hostname && !has_port && !has_username) {
      result.username = base_string(b.username, type);
    }
    if (type != InitType::pattern && !has_protocol && !has_hostname && !has_port && !has_username &&
        !init.password) {
      result.password = base_string(b.password, type);
    }
    if (!has_protocol && !has_hostname) {
      result.hostname = base_string(b.host.value_or(std::string()), type);
    }
    if (!has_protocol && !has_hostname && !has_port) {
      // The port is taken as its decimal text without escaping, and becomes empty when the base
      // has none.
      result.port = b.port ? std::to_string(*b.port) : std::string();
    }
    if (!has_protocol && !has_hostname && !has_port && !has_pathname) {
      result.pathname = base_string(url::serialize_path(b), type);
    }
    if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search) {
      result.search = base_string(b.query.value_or(std::string()), type);
    }
    if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search && !init.hash) {
      result.hash = base_string(b.fragment.value_or(std::string()), type);
    }
  }

  // A trailing ':' is dropped. Patterns keep the raw text, while inputs are canonicalised and
  // return their error on failure.
  if (init.protocol) {
    std::string_view stripped = *init.protocol;
    if (stripped.ends_with(':')) stripped.remove_suffix(1);
    if (type == InitType::pattern) {
      result.protocol = std::string(stripped);
    } else {
      auto canonical = canonicalize_protocol(stripped);
      if (!canonical) return std::unexpected(canonical.error());
      result.protocol = std::move(*canonical);
    }
  }
  // This helper is shared by username, password and hostname. An absent value leaves `out` as it
  // was, whether that is inherited or default.
  const auto apply = [&](const std::optional<std::string>& value, std::optional<std::string>& out,
                         auto canonicalize) -> Result<void> {
    if (!value) return {};
    if (type == InitType::pattern) {
      out = *value;
      return {};
    }
    auto canonical = canonicalize(*value);
    if (!canonical) return std::unexpected(canonical.error());
    out = std::move(*canonical);
    return {};
  };
  if (auto r = apply(init.username, result.username, canonicalize_username); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = apply(init.password, result.password, canonicalize_password); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = apply(init.hostname, result.hostname, canonicalize_hostname); !r) {
    return std::unexpected(r.error());
  }
  // This runs after the protocol has been resolved, because canonicalisation takes that protocol,
  // which may come from `init` or from the base.
  if (init.port) {
    if (type == InitType::pattern) {
      result.port = *init.port;
    } else {
      std::optional<std::string_view> protocol;
      if (result.protocol) protocol = *result.protocol;
      auto canonical = canonicalize_port_for_protocol(*init.port, protocol);
      if (!canonical) return std::unexpected(canonical.error());
      result.port = std::move(*canonical);
    }
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname is resolved against the base path's directory: base "/a/b" with "c"
    // gives "/a/c". If the base path holds no '/', the pathname stays unchanged. Opaque base paths
    // are skipped.
    if (base && !base->record().opaque_path && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = base_string(url::serialize_path(base->record()), type);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (type == InitType::pattern) {
      result.pathname = std::move(pathname);
    } else {
      const std::string protocol = result.protocol.value_or(std::string());
      // An empty or special scheme gets hierarchical path canonicalisation; any other scheme is
      // treated as an opaque path.
      auto canonical = (protocol.empty() || is_special_scheme_name(protocol))
                           ? canonicalize_pathname(pathname)
                           : canonicalize_opaque_pathname(pathname);
      if (!canonical) return std::unexpected(canonical.error());
      result.pathname = std::move(*canonical);
    }
  }
  if (init.search) {
    std::string_view stripped = *init.search;
    // A leading '?' is dropped, and the hash below drops its leading '#' the same way.
    if (stripped.starts_with('?')) stripped.remove_prefix(1);
    if (type == InitType::pattern) {
      result.search = std::string(stripped);
    } else {
      auto canonical = canonicalize_search(stripped);
      if (!canonical) return std::unexpected(canonical.error());
      result.search = std::move(*canonical);
    }
  }
  if (init.hash) {
    std::string_view stripped = *init.hash;
    if (stripped.starts_with('#')) stripped.remove_prefix(1);
    if (type == InitType::pattern) {
      result.hash = std::string(stripped);
    } else {
      auto canonical = canonicalize_hash(stripped);
      if (!canonical) return std::unexpected(canonical.error());
      result.hash = std::move(*canonical);
    }
  }
  return result;
}

}  // namespace umbra::urlpattern

// URL patterns: construction from a constructor string or an init dictionary, and
// matching against URLs, URL strings and init dictionaries.
#include "umbra/url_pattern.hpp"

#include <array>
#include <charconv>

#include "url/basic_parser.hpp"
#include "urlpattern/canonicalize.hpp"
#include "urlpattern/component.hpp"
#include "urlpattern/utf8.hpp"

namespace umbra {

using urlpattern::Component;

// Holds the eight compiled components in URL order. match_values, test_values, test_record and
// has_regexp_groups all walk them in this order, which must line up with the slot order of Values.
struct UrlPattern::Impl {
  Component protocol, username, password, hostname, port, pathname, search, hash;
};

namespace {

// An absent field stays absent instead of becoming an empty string, which keeps the difference
// between a missing and an empty component.
std::optional<std::string> scalar_values(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return urlpattern::to_scalar_values(*value);
}

UrlPatternInit scalar_values(const UrlPatternInit& init) {
  // Converts every field, base_url included, to scalar values; the braced initialiser must follow
  // UrlPatternInit's field order.
  return UrlPatternInit{scalar_values(init.protocol), scalar_values(init.username),
                        scalar_values(init.password), scalar_values(init.hostname),
                        scalar_values(init.port),     scalar_values(init.pathname),
                        scalar_values(init.search),   scalar_values(init.hash),
                        scalar_values(init.base_url)};
}

// Recognises an IPv6 literal pattern by its opening bracket, whether written plainly, inside a
// group or escaped: "[::1]", "{[::1]}" and "\[::1]" all qualify. Inputs shorter than two bytes
// never do, so "[" alone is false.
bool hostname_is_ipv6(std::string_view input) {
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

// Compares the port as a string with the decimal default. "https" with "443" is true, while
// "0443", or a scheme with no default port, gives false.
bool is_default_port(std::string_view protocol, std::string_view port) {
  const auto expected = default_port(protocol);
  return expected && port == std::to_string(*expected);
}

// Only adds context to a failure: the message names the component and quotes an excerpt of its
// pattern. A success passes through unchanged.
Result<Component> compile(std::string_view component, const std::string& input,
                          urlpattern::EncodingCallback encode,
                          const urlpattern::PatternOptions& options) {
  auto compiled = urlpattern::compile_component(input, encode, options);
  if (!compiled) {
    return fail("invalid " + std::string(component) + " pattern \"" + urlpattern::excerpt(input) +
                "\": " + compiled.error().message);
  }
  return compiled;
}

// The eight component strings to match.
struct Values {
  std::array<std::string, 8> v;
};

// An absent host, query or fragment becomes an empty string, and so does an absent port, so
// matching cannot tell absent from empty. The port is written in decimal and the path is
// serialised.
Values values_of(const UrlRecord& url) {
  return Values{{url.scheme, url.username, url.password, url.host.value_or(std::string()),
                 url.port ? std::to_string(*url.port) : std::string(), url::serialize_path(url),
                 url.query.value_or(std::string()), url.fragment.value_or(std::string())}};
}

}  // namespace

UrlPattern::UrlPattern(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

Result<UrlPattern> UrlPattern::create(std::string_view input, std::optional<std::string_view> base_url,
                                      UrlPatternOptions options) {
  // Parses the constructor string into an init first. Without a base URL, the string must name a
  // protocol itself; a given base URL is stored in the init before the init overload compiles it.
  auto init = parse_constructor_string(input);
  if (!init) return std::unexpected(init.error());
  if (!base_url && !init->protocol) {
    return fail("a relative pattern \"" + urlpattern::excerpt(input) + "\" needs a base URL");
  }
  if (base_url) init->base_url = std::string(*base_url);
  return create(*init, options);
}

Result<UrlPattern> UrlPattern::create(const UrlPatternInit& input, UrlPatternOptions options) {
  using namespace urlpattern;
  // Processing runs on scalar values with an empty base. Missing components are filled with "*"
  // only afterwards, so each omitted component matches anything.
  auto processed = process_init(scalar_values(input), InitType::pattern, UrlPatternInit{});
  if (!processed) return std::unexpected(processed.error());
  UrlPatternInit& init = *processed;
  for (auto* field : {&init.protocol, &init.username, &init.password, &init.hostname, &init.port,
                      &init.pathname, &init.search, &init.hash}) {
    if (!*field) *field = "*";
  }
  // A default port for a special scheme is compiled as the empty pattern. With protocol "https"
  // and port "443", the port becomes "", which matches URLs with no port because values_of gives
  // those an empty port. The check looks at the protocol pattern string as written.
  if (is_special_scheme(*init.protocol) && is_default_port(*init.protocol, *init.port)) {
    init.port = "";
  }
  const PatternOptions defaults = default_options();
  // Components compile in URL order and the first failure is returned, leaving later components
  // uncompiled. Protocol, username, password and port use the default options whatever ignore_case
  // says.
  auto protocol = compile("protocol", *init.protocol, canonicalize_protocol, defaults);
  if (!protocol) return std::unexpected(protocol.error());
  auto username = compile("username", *init.username, canonicalize_username, defaults);
  if (!username) return std::unexpected(username.error());
  auto password = compile("password", *init.password, canonicalize_password, defaults);
  if (!password) return std::unexpected(password.error());
  // The hostname has its own options and, for bracketed IPv6 patterns, a separate canonicaliser.
  auto hostname = compile("hostname", *init.hostname,
                          hostname_is_ipv6(*init.hostname) ? canonicalize_ipv6_hostname
                                                           : canonicalize_hostname,
                          hostname_options());
  if (!hostname) return std::unexpected(hostname.error());
  auto port = compile("port", *init.port, canonicalize_port, defaults);
  if (!port) return std::unexpected(port.error());
  Result<Component> pathname = std::unexpected(Error{});
  // The pathname's canonicaliser and options depend on whether the compiled protocol can match a
  // special scheme; both branches honour ignore_case.
  if (protocol_matches_special_scheme(*protocol)) {
    PatternOptions path_options = pathname_options();
    path_options.ignore_case = options.ignore_case;
    pathname = compile("pathname", *init.pathname, canonicalize_pathname, path_options);
  } else {
    PatternOptions opaque_options = defaults;
    opaque_options.ignore_case = options.ignore_case;
    pathname = compile("pathname", *init.pathname, canonicalize_opaque_pathname, opaque_options);
  }
  if (!pathname) return std::unexpected(pathname.error());
  // Search and hash also honour ignore_case.
  PatternOptions compile_options = defaults;
  compile_options.ignore_case = options.ignore_case;
  auto search = compile("search", *init.search, canonicalize_search, compile_options);
  if (!search) return std::unexpected(search.error());
  auto hash = compile("hash", *init.hash, canonicalize_hash, compile_options);
  if (!hash) return std::unexpected(hash.error());
  // The aggregate initialiser must follow Impl's member order.
  auto impl = std::make_unique<Impl>(Impl{std::move(*protocol), std::move(*username), std::move(*password),
               std::move(*hostname), std::move(*port),     std::move(*pathname),
               std::move(*search),   std::move(*hash)});
  return UrlPattern(std::move(impl));
}

namespace {

// Matches the eight values against the components; nullopt when one does not match.
Result<std::optional<UrlPatternResult>> match_values(const UrlPattern::Impl& impl,
                                                     const Values& values,
                                                     std::vector<UrlPatternInput> inputs) {
  // These are parallel arrays: entry i of components, values.v and outputs is the same URL
  // component.
  const std::array<const Component*, 8> components = {
      &impl.protocol, &impl.username, &impl.password, &impl.hostname,
      &impl.port,     &impl.pathname, &impl.search,   &impl.hash};
  UrlPatternResult result;
  result.inputs = std::move(inputs);
  const std::array<UrlPatternComponentResult*, 8> outputs = {
      &result.protocol, &result.username, &result.password, &result.hostname,
      &result.port,     &result.pathname, &result.search,   &result.hash};
  // Stops at the first component that does not match and returns nullopt, discarding results
  // gathered so far. A regexp error from any component is returned as an error.
  for (std::size_t i = 0; i < components.size(); ++i) {
    auto groups = components[i]->exec(values.v[i]);
    if (!groups) return std::unexpected(groups.error());
    if (!*groups) return std::optional<UrlPatternResult>{};
    UrlPatternComponentResult& out = *outputs[i];
    out.input = values.v[i];
    const auto& names = components[i]->names;
    // Names and captured values are paired by position, up to the shorter of the two lists.
    for (std::size_t g = 0; g < names.size() && g < (*groups)->size(); ++g) {
      std::optional<std::string>& value = (**groups)[g];
      // An empty capture of a group flagged in bare_optional is reported as absent rather than as
      // an empty string.
      if (value && value->empty() && components[i]->bare_optional[g]) value.reset();
      out.groups.emplace_back(names[g], std::move(value));
    }
  }
  return std::optional<UrlPatternResult>(std::move(result));
}

}  // namespace

namespace {

// The values of a URL string input (nullopt when it or its base does not parse);
// what was given is appended to `inputs`.
std::optional<Values> values_of_string(std::string_view input, std::optional<std::string_view> base_url,
                                       std::vector<UrlPatternInput>& inputs) {
  const std::string text = urlpattern::to_scalar_values(input);
  // The input is recorded, as scalar values, before any parsing.
  inputs.emplace_back(text);
  std::optional<Url> base;
  if (base_url) {
    std::string base_text = urlpattern::to_scalar_values(*base_url);
    // A base URL that fails to parse makes the whole input a non-match; the base is recorded only
    // after it parses.
    auto parsed = parse_url(base_text);
    if (!parsed) return std::nullopt;
    base = std::move(*parsed);
    inputs.emplace_back(std::move(base_text));
  }
  // The input is resolved against the parsed base when one was given.
  auto url = parse_url(text, base ? &*base : nullptr);
  if (!url) return std::nullopt;
  return values_of(url->record());
}

// The values of an init input (nullopt when a component cannot be canonicalised).
Result<std::optional<Values>> values_of_init(const UrlPatternInit& input,
                                             std::optional<std::string_view> base_url) {
  // Giving both an init and a base URL is an error, not a non-match.
  if (base_url) return fail("a base URL cannot be given with an init input");
  // Every component defaults to an empty string, while the base URL stays absent.
  const UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
  auto applied = urlpattern::process_init(scalar_values(input), urlpattern::InitType::url, empty);
  // An init that cannot be processed is a non-match, reported as nullopt rather than as an error.
  if (!applied) return std::optional<Values>{};
  return std::optional<Values>(Values{{*applied->protocol, *applied->username, *applied->password,
                                       *applied->hostname, *applied->port, *applied->pathname,
                                       *applied->search, *applied->hash}});
}

// Whether every component matches, without collecting groups.
Result<bool> test_values(const UrlPattern::Impl& impl, const std::array<std::string_view, 8>& values) {
  const std::array<const Component*, 8> components = {
      &impl.protocol, &impl.username, &impl.password, &impl.hostname,
      &impl.port,     &impl.pathname, &impl.search,   &impl.hash};
  // Returns false at the first mismatching component without testing the rest; errors propagate.
  for (std::size_t i = 0; i < components.size(); ++i) {
    auto matched = components[i]->test(values[i]);
    if (!matched) return std::unexpected(matched.error());
    if (!*matched) return false;
  }
  return true;
}

Result<bool> test_values(const UrlPattern::Impl& impl, const Values& values) {
  std::array<std::string_view, 8> views;
  for (std::size_t i = 0; i < views.size(); ++i) views[i] = values.v[i];
  return test_values(impl, views);
}

// test() of a parsed URL reads its record in place: only the port and the path are
// serialised.
Result<bool> test_record(const UrlPattern::Impl& impl, const UrlRecord& url) {
  char port[8];
  std::size_t port_size = 0;
  if (url.port) {
    // to_chars writes the decimal digits into the stack buffer, and ptr marks where they end.
    port_size = static_cast<std::size_t>(std::to_chars(port, port + sizeof port, *url.port).ptr - port);
  }
  // The path is kept in a named string because its view is passed below and must live until the
  // test returns.
  const std::string path = url::serialize_path(url);
  // An absent host, query or fragment becomes an empty view, as in values_of, so test and exec
  // compare the same values.
  const std::string_view none;
  return test_values(impl, {url.scheme, url.username, url.password,
                            url.host ? std::string_view(*url.host) : none,
                            std::string_view(port, port_size), path,
                            url.query ? std::string_view(*url.query) : none,
                            url.fragment ? std::string_view(*url.fragment) : none});
}

}  // namespace

Result<std::optional<UrlPatternResult>> UrlPattern::exec(std::string_view input,
                                                         std::optional<std::string_view> base_url) const {
  std::vector<UrlPatternInput> inputs;
  const auto values = values_of_string(input, base_url, inputs);
  // A URL or base URL that does not parse gives no match rather than an error.
  if (!values) return std::optional<UrlPatternResult>{};
  return match_values(*impl_, *values, std::move(inputs));
}

Result<std::optional<UrlPatternResult>> UrlPattern::exec(const UrlPatternInit& input,
                                                         std::optional<std::string_view> base_url) const {
  auto values = values_of_init(input, base_url);
  if (!values) return std::unexpected(values.error());
  if (!*values) return std::optional<UrlPatternResult>{};
  // The recorded input is the init as given, before processing.
  return match_values(*impl_, **values, {input});
}

Result<std::optional<UrlPatternResult>> UrlPattern::exec(const Url& url) const {
  // The URL's href is the recorded input.
  return match_values(*impl_, values_of(url.record()), {url.href()});
}

// Returns bool, so a match that gave up with an error reads as false.
bool UrlPattern::test(const Url& url) const {
  auto matched = test_record(*impl_, url.record());
  return matched && *matched;
}

Result<bool> UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  std::vector<UrlPatternInput> inputs;
  const auto values = values_of_string(input, base_url, inputs);
  // An unparseable URL string or base URL is simply false.
  if (!values) return false;
  return test_values(*impl_, *values);
}

Result<bool> UrlPattern::test(const UrlPatternInit& input,
                              std::optional<std::string_view> base_url) const {
  // Follows the same error and non-match rules as exec with an init.
  auto values = values_of_init(input, base_url);
  if (!values) return std::unexpected(values.error());
  if (!*values) return false;
  return test_values(*impl_, **values);
}

// Each accessor returns the stored pattern string of its component.
const std::string& UrlPattern::protocol() const { return impl_->protocol.pattern_string; }
const std::string& UrlPattern::username() const { return impl_->username.pattern_string; }
const std::string& UrlPattern::password() const { return impl_->password.pattern_string; }
const std::string& UrlPattern::hostname() const { return impl_->hostname.pattern_string; }
const std::string& UrlPattern::port() const { return impl_->port.pattern_string; }
const std::string& UrlPattern::pathname() const { return impl_->pathname.pattern_string; }
const std::string& UrlPattern::search() const { return impl_->search.pattern_string; }
const std::string& UrlPattern::hash() const { return impl_->hash.pattern_string; }

// True when any of the eight components reports regexp groups.
bool UrlPattern::has_regexp_groups() const {
  for (const Component* c : {&impl_->protocol, &impl_->username, &impl_->password, &impl_->hostname,
                             &impl_->port, &impl_->pathname, &impl_->search, &impl_->hash}) {
    if (c->has_regexp_groups) return true;
  }
  return false;
}

}  // namespace umbra

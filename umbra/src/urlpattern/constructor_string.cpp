// Splits a constructor string ("https://*.zintu.gg:*/play/*?x#y") into the pattern of
// each URL component. Works on lenient tokens so pattern syntax ("{...}", ":name",
// "(regexp)") never reads as a URL separator.
#include "umbra/url_pattern.hpp"
#include "urlpattern/canonicalize.hpp"
#include "urlpattern/component.hpp"
#include "urlpattern/tokenizer.hpp"
#include "urlpattern/utf8.hpp"

namespace umbra {
namespace {

using urlpattern::Token;
using urlpattern::TokenType;

// Parser states. The eight between authority and done (protocol excluded from authority's count)
// each own one field of the result; init, authority and done own none.
enum class State { init, protocol, authority, username, password, hostname, port, pathname, search, hash, done };

// Scans the tokens once, rewinding where needed, to find component boundaries. Each component's
// text is cut from input_ between token offsets, so the viewed string must stay alive while run()
// executes.
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  // Each iteration resets token_increment_ to 1. change_state and rewind set it to 0, so the token
  // they land on is examined next under the new state.
  Result<UrlPatternInit> run() {
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::end) {
        // No protocol ":" was found, so parsing starts over from the first token. The string is
        // read as pathname, search or hash depending on its first character; "/foo?x" gives
        // pathname "/foo" and search "x".
        if (state_ == State::init) {
          rewind();
          if (is_hash_prefix()) change_state(State::hash, 1);
          else if (is_search_prefix()) change_state(State::search, 1);
          else change_state(State::pathname, 0);
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::authority) {
          rewind_and_set_state(State::hostname);
          token_index_ += token_increment_;
          continue;
        }
        // Saves the current component's text before stopping.
        change_state(State::done, 0);
        break;
      }
      // Inside a "{...}" group every token except the matching close is passed over, so separators
      // there stay in the current component.
      if (tokens_[token_index_].type == TokenType::open) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[token_index_].type == TokenType::close) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      switch (state_) {
        case State::init:
          // A ":" may end a protocol, so parsing rewinds to the component start and re-reads in
          // protocol state until the same ":" comes round again.
          if (is_non_special_pattern_char(token_index_, ":")) rewind_and_set_state(State::protocol);
          break;
        case State::protocol:
          if (is_non_special_pattern_char(token_index_, ":")) {
            // A protocol pattern that fails to compile fails the whole parse.
            if (auto r = compute_protocol_matches_special_scheme(); !r) return std::unexpected(r.error());
            State next = State::pathname;
            std::size_t skip = 1;
            // ":" followed by "//" skips all three tokens into authority. A special scheme without
            // slashes, as in "https:host", still goes to authority. Otherwise, as in "data:x", the
            // rest is pathname.
            if (next_is_authority_slashes()) {
              next = State::authority;
              skip = 3;
            } else if (protocol_matches_special_scheme_) {
              next = State::authority;
            }
            change_state(next, skip);
          }
          break;
        case State::authority:
          if (is_non_special_pattern_char(token_index_, "@")) {
            rewind_and_set_state(State::username);
          } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
            rewind_and_set_state(State::hostname);
          }
          break;
        case State::username:
          if (is_non_special_pattern_char(token_index_, ":")) change_state(State::password, 1);
          else if (is_non_special_pattern_char(token_index_, "@")) change_state(State::hostname, 1);
          break;
        case State::password:
          if (is_non_special_pattern_char(token_index_, "@")) change_state(State::hostname, 1);
          break;
        case State::hostname:
          // Brackets are counted so that the colons of an IPv6 literal are not taken as the port
          // separator.
          if (is_non_special_pattern_char(token_index_, "[")) {
            ++ipv6_bracket_depth_;
          } else if (is_non_special_pattern_char(token_index_, "]")) {
            --ipv6_bracket_depth_;
          } else if (is_non_special_pattern_char(token_index_, ":") && ipv6_bracket_depth_ == 0) {
            change_state(State::port, 1);
          } else if (is_pathname_start()) {
            change_state(State::pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::port:
          if (is_pathname_start()) change_state(State::pathname, 0);
          else if (is_search_prefix()) change_state(State::search, 1);
          else if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::pathname:
          if (is_search_prefix()) change_state(State::search, 1);
          else if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::search:
          if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::hash:
        case State::done:
          break;
      }
      token_index_ += token_increment_;
    }
    // A string that gave a hostname but no port gets an empty port rather than an absent one.
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::protocol: return &result_.protocol;
      case State::username: return &result_.username;
      case State::password: return &result_.password;
      case State::hostname: return &result_.hostname;
      case State::port: return &result_.port;
      case State::pathname: return &result_.pathname;
      case State::search: return &result_.search;
      case State::hash: return &result_.hash;
      default: return nullptr;
    }
  }

  // Stores the text of the component being left, then fills in components that were jumped over,
  // keeping any field already set. Going from before the host to port or later gives an empty
  // hostname. Going from the port or earlier to search or hash gives an empty pathname, or "/"
  // when the protocol is special. Going from the pathname or earlier to hash gives an empty
  // search. The new component starts skip tokens after the current one.
  void change_state(State new_state, std::size_t skip) {
    if (auto* f = field(state_)) *f = make_component_string();
    if (state_ != State::init && new_state != State::done) {
      const bool before_host = state_ == State::protocol || state_ == State::authority ||
                               state_ == State::username || state_ == State::password;
      const bool through_port = before_host || state_ == State::hostname || state_ == State::port;
      if (before_host &&
          (new_state == State::port || new_state == State::pathname ||
           new_state == State::search || new_state == State::hash) &&
          !result_.hostname) {
        result_.hostname = "";
      }
      if (through_port && (new_state == State::search || new_state == State::hash) &&
          !result_.pathname) {
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if ((through_port || state_ == State::pathname) && new_state == State::hash &&
          !result_.search) {
        result_.search = "";
      }
    }
    state_ = new_state;
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  // Returns to the first token of the current component so that it is read again.
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // An index past the end gives the last token, so look-ahead needs no bounds check; tokens_ must
  // not be empty.
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }

  // Only character, escaped and invalid tokens count, so pattern syntax such as names, regexps and
  // wildcards never acts as a URL separator.
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_char ||
           token.type == TokenType::invalid_char;
  }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") &&
           is_non_special_pattern_char(token_index_ + 2, "/");
  }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
  // A "?" token of another type still starts the search unless it follows something it could
  // modify. So "/a?b" splits at the "?", while in ":id?" the "?" stays a modifier.
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, "?")) return true;
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    return previous != TokenType::name && previous != TokenType::regexp &&
           previous != TokenType::close && previous != TokenType::asterisk;
  }

  // Takes the text from the component's first token up to the current token, by their input
  // offsets; a start at or past the end gives an empty string.
  std::string make_component_string() const {
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = tokens_[token_index_].index;
    return std::string(input_.substr(start, end > start ? end - start : 0));
  }

  // The flag only ever becomes true. It chooses the pathname default "/" and sends a slashless
  // special protocol into authority.
  Result<void> compute_protocol_matches_special_scheme() {
    const std::string protocol = make_component_string();
    auto component = urlpattern::compile_component(protocol, urlpattern::canonicalize_protocol,
                                                   urlpattern::default_options());
    if (!component) return std::unexpected(component.error());
    if (urlpattern::protocol_matches_special_scheme(*component)) protocol_matches_special_scheme_ = true;
    return {};
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  int group_depth_ = 0;
  int ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::init;
};

}  // namespace

Result<UrlPatternInit> UrlPattern::parse_constructor_string(std::string_view input) {
  // input_ views text, which outlives the parser: the parser is a temporary that is gone by the
  // end of the return statement.
  const std::string text = urlpattern::to_scalar_values(input);
  auto tokens = urlpattern::tokenize(text, urlpattern::TokenizePolicy::lenient);
  if (!tokens) return std::unexpected(tokens.error());
  return ConstructorStringParser(text, std::move(*tokens)).run();
}

}  // namespace umbra

#pragma once
// The regular expressions of URL patterns: ECMAScript syntax (as written in patterns,
// with the "v" flag) compiled with PCRE2.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/error.hpp"

struct pcre2_real_code_8;

namespace umbra::urlpattern {

// Rewrites an ECMAScript ("v" flag) regular expression into PCRE2 syntax. The
// numbers of the unnamed capturing groups, in order, go to `unnamed_groups`.
Result<std::string> translate_regexp(std::string_view source, std::vector<unsigned>& unnamed_groups);

class Regexp {
 public:
  // The value of each unnamed capturing group of the source, in order; nullopt for
  // a group that took no part in the match.
  using Groups = std::vector<std::optional<std::string>>;

  static Result<Regexp> compile(std::string_view source, bool ignore_case);

  Regexp(Regexp&&) noexcept = default;
  Regexp& operator=(Regexp&&) noexcept = default;
  ~Regexp() = default;

  // Whole-subject semantics come from the source's own anchors. An error means the
  // match gave up (match or depth limit reached, hostile pattern).
  Result<std::optional<Groups>> exec(std::string_view subject) const;
  Result<bool> test(std::string_view subject) const;

 private:
  struct CodeFree {
    void operator()(pcre2_real_code_8* code) const;
  };
  Regexp() = default;
  // Whether the subject matches; an error when the match gave up.
  Result<bool> run(std::string_view subject, void* match_data) const;
  std::uint32_t capture_count() const;

  std::unique_ptr<pcre2_real_code_8, CodeFree> code_;
  std::vector<unsigned> unnamed_groups_;
};

}  // namespace umbra::urlpattern

// The application identifier's one check, and the names made from it.
#include "core/app_names.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace umbra {
namespace {

// Checked byte by byte against ASCII ranges, so any non-ASCII byte is refused.
bool allowed_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

// Windows takes these as devices, whatever follows them after a '.'.
bool device_name(std::string_view first_label) {
  static constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
  std::string lower(first_label);
  // Lowercased by hand in ASCII so the comparison ignores case without depending on locale.
  std::ranges::transform(lower, lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (std::ranges::find(kDevices, lower) != kDevices.end()) return true;
  // Matches COM1 to COM9 and LPT1 to LPT9. COM0 and COM10 are not device names here.
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) &&
         lower[3] >= '1' && lower[3] <= '9';
}

}  // namespace

Result<void> check_identifier(std::string_view identifier) {
  const std::string quoted = "the application identifier \"" + std::string(identifier) + "\"";
  if (identifier.empty()) return fail("the application identifier is empty");
  if (identifier.size() > kMaxIdentifierLength) return fail(quoted + " is too long");
  if (!std::ranges::all_of(identifier, allowed_character)) {
    return fail(quoted + " may hold only ASCII letters, digits, '.', '-' and '_'");
  }
  // Because '.' is allowed inside, this rule is what excludes "." and "..".
  if (identifier.front() == '.' || identifier.back() == '.') {
    return fail(quoted + " must not begin or end with '.'");
  }
  // Only the part before the first '.' is tested, so "nul.app" is refused while "app.nul" passes.
  // With no '.', find gives npos and substr takes the whole identifier.
  if (device_name(identifier.substr(0, identifier.find('.')))) {
    return fail(quoted + " begins with a device name");
  }
  return {};
}

Result<std::filesystem::path> app_folder(const Platform& platform, UserFolder which,
                                         std::string_view identifier) {
  // The identifier is checked before the platform is asked, so a refused one never reaches the
  // folder lookup.
  if (auto checked = check_identifier(identifier); !checked) return std::unexpected(checked.error());
  auto base = platform.user_folder(which);
  if (!base) return std::unexpected(base.error());
  return *base / std::string(identifier);
}

}  // namespace umbra

namespace umbra::single_instance {

Result<Names> names_for(std::string_view identifier) {
  if (auto checked = check_identifier(identifier); !checked) return std::unexpected(checked.error());
  const std::string id(identifier);
  // Built in brace order, so "org.x" gives "org.x", "org.x-sim", "org.x-sic" and "org.x-siw".
  return Names{id, id + "-sim", id + "-sic", id + "-siw"};
}

// The result is the identifier, '-', and the user name as given, with no check of the user name.
std::string Names::private_folder(std::string_view user) const {
  return identifier + "-" + std::string(user);
}

}  // namespace umbra::single_instance

#pragma once
// The access check: before a page's command call runs, decide from the capability
// grant whether this page, in this browser and window, may call this command.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/acl.hpp"
#include "umbra/error.hpp"
#include "umbra/local_origin.hpp"
#include "umbra/names.hpp"
#include "umbra/url.hpp"

namespace umbra {

// The shell's internal command that fetches channel data. The check never refuses it.
inline constexpr std::string_view kChannelDataCommand = "plugin:__umbra-channel__|fetch";

// "Command {} not allowed by ACL", with the name exactly as called.
std::string refusal_text(std::string_view command);

// Who makes a call.
struct CallSource {
  // The calling page's URL; nullptr when absent or unparsable (as with "Origin: null"),
  // which makes the page remote and unmatched by any pattern.
  const Url* page_url = nullptr;
  std::string_view webview_label;
  std::string_view window_label;
};

// Owns the grant and the lock that guards it. The lock is held only for the lookups;
// the caller runs the admitted command after `check` has returned.
class AccessControl {
 public:
  // `local_origin`: the origin the running backend serves the shell's own pages from.
  // A page is local exactly when its URL lies on it; every other page is remote, also
  // one on a look-alike name such as http://umbra.localhost that the backend does not
  // serve (any local user may answer it).
  AccessControl(CapabilityGrant grant, LocalOrigin local_origin);

  AccessControl(const AccessControl&) = delete;
  AccessControl& operator=(const AccessControl&) = delete;

  // Admitted: copies of the grants that match the caller (empty when the call was
  // admitted without the grant: the channel-data command, or a program command from a
  // local page while the program has no manifest of its own). Refused: an error whose
  // message is the refusal text.
  Result<std::vector<CommandGrant>> check(std::string_view command, const CallSource& source) const;

  // The same, with the page's URL as text (e.g. a request's Origin header): absent or
  // unparsable text is a remote page that no pattern matches.
  Result<std::vector<CommandGrant>> check(std::string_view command,
                                          std::optional<std::string_view> page_url,
                                          std::string_view webview_label,
                                          std::string_view window_label) const;

 private:
  mutable std::mutex lock_;
  CapabilityGrant grant_;
  LocalOrigin local_origin_;
};

}  // namespace umbra

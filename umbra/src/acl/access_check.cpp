// The access check run before every command call from a page.
#include "umbra/access_check.hpp"

#include <algorithm>
#include <variant>

namespace umbra {
namespace {

// True when at least one glob matches the label. An empty pattern list matches nothing, so a grant
// with no patterns of one kind depends on the other kind alone.
bool any_matches(const std::vector<Glob>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const Glob& glob) { return glob.matches(label); });
}

}  // namespace

// For example, command "x" gives "Command x not allowed by ACL".
std::string refusal_text(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed by ACL";
  return text;
}

AccessControl::AccessControl(CapabilityGrant grant, LocalOrigin local_origin)
    : grant_(std::move(grant)), local_origin_(std::move(local_origin)) {}

Result<std::vector<CommandGrant>> AccessControl::check(std::string_view command,
                                                       const CallSource& source) const {
  const Url* page = source.page_url;
  // A page counts as local only when its address parsed and lies inside the local origin. A null
  // page, whether absent or unparseable, is neither local nor remote.
  const bool local = page != nullptr && local_origin_.contains(*page);
  auto origin_matches = [&](const GrantOrigin& origin) {
    if (std::holds_alternative<GrantOrigin::Local>(origin.kind)) return local;
    // A remote grant never admits a local page or a call with no parsed page. A remote origin
    // whose pattern is null admits nothing.
    if (local || page == nullptr) return false;
    const auto& remote = std::get<GrantOrigin::Remote>(origin.kind);
    return remote.pattern != nullptr && remote.pattern->test(*page);
  };

  std::vector<CommandGrant> matched;
  bool refused = false;
  bool app_manifest_present = false;
  {
    // The grant tables are read only under the lock. The decision after this block uses only the
    // copied flag and the collected grants.
    std::lock_guard guard(lock_);
    if (const auto denied = grant_.denied.find(command); denied != grant_.denied.end()) {
      // A deny rule looks only at the page, never at the labels.
      refused = std::any_of(denied->second.begin(), denied->second.end(),
                            [&](const CommandGrant& g) { return origin_matches(g.origin); });
    }
    // Deny wins: only when no deny grant fits are the allow grants consulted, and each needs a
    // fitting origin plus a matching webview or window label. If none matches, the call is
    // refused.
    if (!refused) {
      if (const auto allowed = grant_.allowed.find(command); allowed != grant_.allowed.end()) {
        for (const auto& g : allowed->second) {
          if (origin_matches(g.origin) && (any_matches(g.webview_patterns, source.webview_label) ||
                                           any_matches(g.window_patterns, source.window_label))) {
            matched.push_back(g);
          }
        }
      }
      refused = matched.empty();
    }
    app_manifest_present = grant_.app_manifest_present;
  }

  // Without a manifest of its own, the program's commands are open to its local pages.
  if (!command.starts_with(kPluginCommandPrefix) && local && !app_manifest_present) return matched;
  if (!refused) return matched;
  // When refused, the channel-data command still proceeds, with an empty grant list instead of an
  // error.
  if (command == kChannelDataCommand) return std::vector<CommandGrant>{};
  return fail(refusal_text(command));
}

// An absent or unparseable address becomes a null page, which no origin fits. Such a call is
// therefore refused unless it is the channel-data command.
Result<std::vector<CommandGrant>> AccessControl::check(std::string_view command,
                                                       std::optional<std::string_view> page_url,
                                                       std::string_view webview_label,
                                                       std::string_view window_label) const {
  std::optional<Url> parsed;
  if (page_url) {
    if (auto url = parse_url(*page_url)) parsed = std::move(*url);
  }
  // parsed lives until the inner call returns, so the pointer stays valid throughout it.
  return check(command, CallSource{.page_url = parsed ? &*parsed : nullptr,
                                   .webview_label = webview_label,
                                   .window_label = window_label});
}

}  // namespace umbra

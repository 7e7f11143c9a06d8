// Which navigations the navigation hook is asked about.
#include "linux/navigation_tracker.hpp"

#include <algorithm>

namespace umbra {
namespace {

// Bounds that keep a page that redirects its frames without end from growing the lists.
constexpr std::size_t kMaxRedirects = 64;
constexpr std::size_t kMaxPath = 32;

}  // namespace

const bool* NavigationTracker::answer_for(const std::string& address) const {
  for (const auto& [asked, answer] : answers_) {
    if (asked == address) return &answer;
  }
  return nullptr;
}

bool NavigationTracker::ask_once(const std::string& address, const Ask& ask) {
  if (const bool* answer = answer_for(address)) return *answer;
  const bool answer = ask(address);
  answers_.emplace_back(address, answer);
  if (!answer) refused_ = true;
  return answer;
}

bool NavigationTracker::ask_with_path(const std::string& address, const Ask& ask) {
  std::vector<std::string> path{address};
  while (path.size() < kMaxPath) {
    const std::string& to = path.back();
    const auto from = std::find_if(redirects_.rbegin(), redirects_.rend(),
                                   [&](const auto& hop) { return hop.second == to; });
    if (from == redirects_.rend() || from->first.empty() ||
        std::find(path.begin(), path.end(), from->first) != path.end()) {
      break;
    }
    path.push_back(from->first);
  }
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (!ask_once(*it, ask)) return false;
  }
  return true;
}

bool NavigationTracker::action(const std::string& address, bool is_redirect,
                               std::string_view fetch_dest, const std::string& from,
                               const Ask& ask) {
  if (!is_redirect) return true;  // asked about when its response arrives or it fails
  if (fetch_dest == "document") {
    // The top level's own redirect: the address that redirected, then the target.
    if (!from.empty() && !ask_once(from, ask)) return false;
    return ask_once(address, ask);
  }
  if (fetch_dest.empty()) {
    // Perhaps the top level's, perhaps a frame's: remembered for the top-level response.
    if (redirects_.size() >= kMaxRedirects) redirects_.erase(redirects_.begin());
    redirects_.emplace_back(from, address);
  }
  return true;  // a frame's redirect, or not known to be the top level's
}

void NavigationTracker::main_load_started() {
  redirects_.clear();
  answers_.clear();
  refused_ = false;
}

bool NavigationTracker::main_response(const std::string& address, const Ask& ask) {
  return ask_with_path(address, ask);
}

bool NavigationTracker::main_load_failed(const std::string& address, bool cancelled,
                                         const Ask& ask) {
  if (refused_) return true;
  if (cancelled) return false;
  return !ask_with_path(address, ask);
}

}  // namespace umbra

// Which navigations the navigation hook is asked about.
#include "linux/navigation_tracker.hpp"

namespace umbra {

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

bool NavigationTracker::ask_with_first(const std::string& address, const Ask& ask) {
  if (!provisional_.empty() && provisional_ != address && !answer_for(provisional_) &&
      !ask_once(provisional_, ask)) {
    return false;
  }
  return ask_once(address, ask);
}

bool NavigationTracker::action(const std::string& address, bool is_redirect,
                               std::string_view fetch_dest, const Ask& ask) {
  if (!is_redirect) {
    // A bound keeps a page that never finishes loading from growing the list.
    if (outstanding_.size() >= 64) outstanding_.erase(outstanding_.begin());
    outstanding_.push_back(address);
    return true;
  }
  if (fetch_dest != "document") return true;  // a frame's redirect, or not known to be the top
  return ask_with_first(address, ask);
}

void NavigationTracker::main_load_started() {
  // The top-level action is among the outstanding ones; when it is the only one, it is
  // the address this load began with.
  provisional_ = outstanding_.size() == 1 ? outstanding_.front() : std::string();
  outstanding_.clear();
  answers_.clear();
  refused_ = false;
}

void NavigationTracker::main_load_finished() { outstanding_.clear(); }

void NavigationTracker::frame_response(const std::string& address) {
  for (auto it = outstanding_.begin(); it != outstanding_.end(); ++it) {
    if (*it == address) {
      outstanding_.erase(it);
      return;
    }
  }
}

bool NavigationTracker::main_response(const std::string& address, const Ask& ask) {
  return ask_with_first(address, ask);
}

bool NavigationTracker::main_load_failed(const std::string& address, bool cancelled,
                                         const Ask& ask) {
  if (refused_) return true;
  if (cancelled) return false;
  return !ask_with_first(address, ask);
}

}  // namespace umbra

// Which navigations the navigation hook is asked about.
#include "core/navigation_tracker.hpp"

namespace umbra {

// Linear search of the answers given since the last main load started; nullptr for an address not
// asked yet.
const bool* NavigationTracker::answer_for(const std::string& address) const {
  for (const auto& [asked, answer] : answers_) {
    if (asked == address) return &answer;
  }
  return nullptr;
}

// Asks the hook at most once per address per load, and a refusal also sets refused_, which
// main_load_failed reads.
bool NavigationTracker::ask_once(const std::string& address, const Ask& ask) {
  if (const bool* answer = answer_for(address)) return *answer;
  const bool answer = ask(address);
  answers_.emplace_back(address, answer);
  if (!answer) refused_ = true;
  return answer;
}

bool NavigationTracker::action(const std::string& address, bool is_redirect,
                               std::string_view fetch_dest, const Ask& ask) {
  if (!is_redirect) {
    last_action_ = address;
    return true;
  }
  if (fetch_dest != "document") return true;  // a frame's redirect, or not known to be the top
  // The address the main load started from is asked about first, unless it was already answered;
  // if it is refused, this returns false without asking about the redirect target.
  if (!provisional_.empty() && !answer_for(provisional_) && !ask_once(provisional_, ask)) return false;
  return ask_once(address, ask);
}

void NavigationTracker::main_load_started() {
  provisional_ = last_action_;
  answers_.clear();
  refused_ = false;
}

bool NavigationTracker::main_response(const std::string& address, const Ask& ask) {
  return ask_once(address, ask);
}

bool NavigationTracker::main_load_failed(const std::string& address, bool cancelled,
                                         const Ask& ask) {
  // After any refusal in this load, returns true without asking; a cancelled load gives false;
  // otherwise true only when the hook refuses the address.
  if (refused_) return true;
  if (cancelled) return false;
  return !ask_once(address, ask);
}

}  // namespace umbra

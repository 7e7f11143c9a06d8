// Which navigations reach the navigation hook, replayed from the event sequences the
// engine produces (top-level loads, frames, server redirects, failures).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../../../umbra/src/linux/navigation_tracker.hpp"

namespace {

// One engine event and what the tracker must answer.
struct Step {
  // replay() sends both Action and Redirect to action(), with the redirect flag false or true, and
  // sends both Failed and Cancelled to main_load_failed(), with the cancelled flag false or true.
  enum Kind { Action, Redirect, Started, Response, Failed, Cancelled } kind;
  std::string address;
  // "document" marks a top-level redirect and "iframe" a frame's. An empty dest means no fetch
  // metadata, and in the scenarios the tracker then waits for the main response before asking
  // about the chain.
  std::string dest = "";  // Sec-Fetch-Dest of a redirect
  // The default is true because Started steps leave got at true, so their expected value must stay
  // at the default.
  bool expected = true;   // Action/Redirect/Response: proceed; Failed: keep the document
  // For a redirect without fetch metadata, the scenarios use this to tell whether the redirect
  // continues the top-level load or belongs to a frame.
  std::string from = "";  // Redirect: where the top-level document's load is at
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  // The full sequence of questions is compared, so an extra question, a missing one or a change in
  // order all fail.
  std::vector<std::string> asked;  // what the hook was asked, in order
};

// A fresh tracker for each scenario keeps redirects remembered in one scenario from affecting the
// next.
void replay(const Scenario& scenario, const std::set<std::string>& refused) {
  umbra::NavigationTracker tracker;
  std::vector<std::string> asked;
  // The hook records each address and lets it proceed unless it is in refused.
  const umbra::NavigationTracker::Ask ask = [&](const std::string& address) {
    asked.push_back(address);
    return !refused.contains(address);
  };
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    // Starts as true so that Started, which returns nothing, compares equal to its default
    // expected value.
    bool got = true;
    switch (step.kind) {
      case Step::Action: got = tracker.action(step.address, false, "", "", ask); break;
      case Step::Redirect: got = tracker.action(step.address, true, step.dest, step.from, ask); break;
      case Step::Started: tracker.main_load_started(); break;
      case Step::Response: got = tracker.main_response(step.address, ask); break;
      case Step::Failed: got = tracker.main_load_failed(step.address, false, ask); break;
      case Step::Cancelled: got = tracker.main_load_failed(step.address, true, ask); break;
    }
    // The message names the scenario, the step index and the address, because many steps share an
    // address.
    EXPECT_EQ(got, step.expected) << scenario.name << ", step " << i << " " << step.address;
  }
  // Checked after all steps, so a question asked at the wrong step still shows up as a difference
  // in the sequence.
  EXPECT_EQ(asked, scenario.asked) << scenario.name;
}

// The start page and kGame are never in the refused set, and kOther always is, so the outcome of
// each scenario depends only on which addresses reach the hook.
const std::string kStart = "umbra://localhost/index.html";
const std::string kGame = "https://zintu.gg/";
const std::string kOther = "https://other.test/";

TEST(NavigationTracker, TopLevelAskedFramesNot) {
  // Any address listed here is refused and any other is allowed; both plain-http and https forms
  // of other.test appear so that redirect chains can be refused midway.
  const std::set<std::string> refused = {kOther, "https://other.test/x", "http://other.test/",
                                         "http://other.test/back", "mailto:a@b.c",
                                         "file:///etc/passwd"};
  const Scenario scenarios[] = {
      {"first load and a frame of another site",
       {{Step::Action, kStart}, {Step::Started, ""}, {Step::Response, kStart},
        {Step::Action, kOther}},  // the frame's action proceeds; frames have no main response
       {kStart}},
      {"refused top-level address keeps the document",
       {{Step::Action, kGame}, {Step::Started, ""}, {Step::Response, kGame},
        {Step::Action, kOther}, {Step::Started, ""}, {Step::Response, kOther, "", false},
        {Step::Failed, kOther, "", true}},  // the interruption is ours: no error page
       {kGame, kOther}},
      {"five refused attempts are five questions",
       {{Step::Started, ""}, {Step::Response, kOther, "", false}, {Step::Failed, kOther, "", true},
        {Step::Started, ""}, {Step::Response, kOther, "", false}, {Step::Failed, kOther, "", true},
        {Step::Started, ""}, {Step::Response, kOther, "", false}, {Step::Failed, kOther, "", true},
        {Step::Started, ""}, {Step::Response, kOther, "", false}, {Step::Failed, kOther, "", true},
        {Step::Started, ""}, {Step::Response, kOther, "", false}, {Step::Failed, kOther, "", true}},
       {kOther, kOther, kOther, kOther, kOther}},
      {"server redirect of the top level to another host, refused before it is sent",
       {{Step::Action, "https://zintu.gg/out"}, {Step::Started, ""},
        {Step::Redirect, "https://other.test/x", "document", false, "https://zintu.gg/out"},
        {Step::Failed, "https://other.test/x", "", true}},
       {"https://zintu.gg/out", "https://other.test/x"}},
      {"allowed redirect chain: each address once, the response not asked again",
       {{Step::Action, "http://zintu.gg/"}, {Step::Started, ""},
        {Step::Redirect, kGame, "document", true, "http://zintu.gg/"},
        {Step::Redirect, "https://www.zintu.gg/", "document", true, kGame},
        {Step::Response, "https://www.zintu.gg/"}},
       {"http://zintu.gg/", kGame, "https://www.zintu.gg/"}},
      {"a refused address that redirects is refused before its target is asked",
       {{Step::Action, kOther}, {Step::Started, ""},
        {Step::Redirect, kGame, "document", false, kOther}},
       {kOther}},
      {"a frame still loading as the top level goes outside and is redirected back",
       {{Step::Action, kGame}, {Step::Started, ""}, {Step::Response, kGame},
        {Step::Action, "https://zintu.gg/slow-frame"}, {Step::Action, "https://other.test/x"},
        {Step::Started, ""},
        {Step::Redirect, "https://zintu.gg/landing", "document", false, "https://other.test/x"},
        {Step::Cancelled, "https://zintu.gg/landing", "", true}},
       {kGame, "https://other.test/x"}},
      {"a frame's redirect is not asked",
       {{Step::Action, kGame}, {Step::Started, ""}, {Step::Response, kGame},
        {Step::Action, "https://zintu.gg/r"},
        {Step::Redirect, "https://other.test/x", "iframe", true, kGame}},
       {kGame}},
      {"an address the engine cannot show is asked when it fails",
       {{Step::Action, "mailto:a@b.c"}, {Step::Started, ""}, {Step::Failed, "mailto:a@b.c", "", true}},
       {"mailto:a@b.c"}},
      {"an allowed address that cannot be reached shows the engine's error",
       {{Step::Action, "https://zintu.gg/down"}, {Step::Started, ""},
        {Step::Failed, "https://zintu.gg/down", "", false}},
       {"https://zintu.gg/down"}},
      {"a cancelled load asks nothing",
       {{Step::Action, kOther}, {Step::Started, ""}, {Step::Cancelled, kOther, "", false}},
       {}},
      {"redirects without fetch metadata: the path to the response is asked, earliest first",
       {{Step::Action, "http://other.test/"}, {Step::Started, ""},
        {Step::Redirect, "http://zintu.gg/a", "", true, "http://other.test/"},
        {Step::Redirect, "http://zintu.gg/b", "", true, "http://zintu.gg/a"},
        {Step::Response, "http://zintu.gg/b", "", false},
        {Step::Cancelled, "http://zintu.gg/b", "", true}},
       {"http://other.test/"}},
      {"an outside address in the middle of a plain-http chain is refused",
       {{Step::Action, "http://zintu.gg/a"}, {Step::Started, ""},
        {Step::Redirect, "http://other.test/back", "", true, "http://zintu.gg/a"},
        {Step::Redirect, "http://zintu.gg/b", "", true, "http://other.test/back"},
        {Step::Response, "http://zintu.gg/b", "", false}},
       {"http://zintu.gg/a", "http://other.test/back"}},
      {"a frame's plain-http redirect does not hold up an allowed top level",
       {{Step::Action, kGame}, {Step::Started, ""},
        {Step::Redirect, "http://other.test/x", "", true, kGame},  // a frame's, as it turns out
        {Step::Response, kGame}},
       {kGame}},
      {"redirects remembered in one load are forgotten by the next",
       {{Step::Started, ""}, {Step::Redirect, "http://zintu.gg/b", "", true, "http://other.test/"},
        {Step::Response, kGame}, {Step::Started, ""}, {Step::Response, "http://zintu.gg/b"}},
       {kGame, "http://zintu.gg/b"}},
      {"a redirect loop is asked about once per address",
       {{Step::Started, ""}, {Step::Redirect, "http://zintu.gg/a", "", true, "http://zintu.gg/b"},
        {Step::Redirect, "http://zintu.gg/b", "", true, "http://zintu.gg/a"},
        {Step::Response, "http://zintu.gg/b"}},
       {"http://zintu.gg/a", "http://zintu.gg/b"}},
      {"a load after a refusal starts afresh",
       {{Step::Started, ""}, {Step::Response, kOther, "", false}, {Step::Failed, kOther, "", true},
        {Step::Action, "https://zintu.gg/down"}, {Step::Started, ""},
        {Step::Failed, "https://zintu.gg/down", "", false}},
       {kOther, "https://zintu.gg/down"}},
  };
  // Every scenario uses the same refused set, so differences in the questions asked come only from
  // the event sequences.
  for (const Scenario& scenario : scenarios) replay(scenario, refused);
}

}  // namespace

// Conformance runner for URL patterns on the web-platform-tests data
// (urlpatterntestdata.json). Usage: wpt_urlpattern <data folder> <known-failures file>
//
// Every case runs: construction (string, string + base URL, or init, with options),
// the normalised component patterns, test() and exec() on the inputs and the groups
// exec() reports. One line per failing case, then the totals as the last line.
// Known failures are listed one per line as "<index> <pattern as JSON>", a tab, and
// the reason; lines starting with # are comments.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "umbra/url.hpp"
#include "umbra/url_pattern.hpp"

using nlohmann::json;

namespace {

// The fixed order in which components are checked, both for the pattern and for exec() results;
// the first mismatch ends the case, so only that one is reported.
constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

// JavaScript strings may hold lone surrogates, which become U+FFFD when they reach a
// USVString; nlohmann-json refuses them, so they are replaced in the JSON text first.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Reads four hex digits at `at`; gives -1 when fewer than four characters remain or one is not a
  // hex digit, so such an escape falls to the plain-copy branch below.
  const auto hex4 = [&](std::size_t at) -> int {
    if (at + 4 > text.size()) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      const char c = text[i];
      v *= 16;
      if (c >= '0' && c <= '9') v += c - '0';
      else if (c >= 'a' && c <= 'f') v += c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v += c - 'A' + 10;
      else return -1;
    }
    return v;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash that is the last character is copied as it is.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] != 'u') {
      out.append(text, i, 2);
      ++i;
      continue;
    }
    const int v = hex4(i + 2);
    if (v >= 0xD800 && v <= 0xDBFF) {
      const bool pair = i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                        hex4(i + 8) >= 0xDC00 && hex4(i + 8) <= 0xDFFF;
      if (pair) {
        out.append(text, i, 12);
        i += 11;
      } else {
        // Replaces the six-character escape with U+FFFD; `i += 5` plus the loop's increment skips
        // all six.
        out += "\\uFFFD";
        i += 5;
      }
    } else if (v >= 0xDC00 && v <= 0xDFFF) {
      out += "\\uFFFD";
      i += 5;
    } else {
      // A non-surrogate escape, or a malformed one (v is -1), is copied as up to six characters;
      // append clamps the count at the end of the text.
      out.append(text, i, 6);
      i += 5;
    }
  }
  return out;
}

// Copies only keys whose value is a string; absent or non-string keys stay nullopt. This lets
// absent and empty be compared apart later.
umbra::UrlPatternInit init_from(const json& object) {
  umbra::UrlPatternInit init;
  const auto get = [&](const char* key, std::optional<std::string>& out) {
    if (object.contains(key) && object[key].is_string()) out = object[key].get<std::string>();
  };
  get("protocol", init.protocol);
  get("username", init.username);
  get("password", init.password);
  get("hostname", init.hostname);
  get("port", init.port);
  get("pathname", init.pathname);
  get("search", init.search);
  get("hash", init.hash);
  get("baseURL", init.base_url);
  return init;
}

// Any name not matched falls through to hash; callers pass only names from kComponents.
const std::optional<std::string>& init_field(const umbra::UrlPatternInit& init, std::string_view name) {
  if (name == "protocol") return init.protocol;
  if (name == "username") return init.username;
  if (name == "password") return init.password;
  if (name == "hostname") return init.hostname;
  if (name == "port") return init.port;
  if (name == "pathname") return init.pathname;
  if (name == "search") return init.search;
  return init.hash;
}

const std::string& pattern_field(const umbra::UrlPattern& p, std::string_view name) {
  if (name == "protocol") return p.protocol();
  if (name == "username") return p.username();
  if (name == "password") return p.password();
  if (name == "hostname") return p.hostname();
  if (name == "port") return p.port();
  if (name == "pathname") return p.pathname();
  if (name == "search") return p.search();
  return p.hash();
}

const umbra::UrlPatternComponentResult& result_field(const umbra::UrlPatternResult& r,
                                                     std::string_view name) {
  if (name == "protocol") return r.protocol;
  if (name == "username") return r.username;
  if (name == "password") return r.password;
  if (name == "hostname") return r.hostname;
  if (name == "port") return r.port;
  if (name == "pathname") return r.pathname;
  if (name == "search") return r.search;
  return r.hash;
}

// What the URL API's getter gives, without the separator ("https:" -> "https").
std::string base_component(const umbra::Url& url, std::string_view name) {
  if (name == "protocol") {
    std::string p = url.protocol();
    if (!p.empty()) p.pop_back();
    return p;
  }
  if (name == "hostname") return url.hostname();
  if (name == "port") return url.port();
  if (name == "pathname") return url.pathname();
  if (name == "search") return url.search().empty() ? "" : url.search().substr(1);
  if (name == "hash") return url.hash().empty() ? "" : url.hash().substr(1);
  return "";
}

std::string q(const std::string& s) { return json(s).dump(); }

// Prints an absent field as "undefined", as JavaScript would show it.
std::string show(const std::optional<std::string>& s) { return s ? q(*s) : "undefined"; }

// Runs one case; gives the empty string when it passes, else what went wrong.
std::string run_case(const json& entry) {
  // main calls this only for entries that contain "pattern".
  const json& args = entry["pattern"];
  // An expected_obj of "error" means construction must fail. Any other non-object value is treated
  // like an empty expectation object.
  const bool expect_error = entry.contains("expected_obj") && entry["expected_obj"] == "error";
  const json expected_obj =
      entry.contains("expected_obj") && entry["expected_obj"].is_object() ? entry["expected_obj"] : json::object();
  // Components listed here are expected to be "" rather than "*" or the base's value, and to have
  // no group "0" in exec() results.
  std::set<std::string> exactly_empty;
  if (entry.contains("exactly_empty_components")) {
    for (const auto& c : entry["exactly_empty_components"]) exactly_empty.insert(c.get<std::string>());
  }

  // Construction.
  umbra::UrlPatternOptions options;
  std::optional<umbra::Result<umbra::UrlPattern>> created;
  std::optional<std::string> base_for_expectations;
  // With no arguments, the pattern is built from an empty init.
  const json first = args.empty() ? json::object() : args[0];
  // Any later object argument may carry ignoreCase; if several do, the last one wins.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].is_object() && args[i].contains("ignoreCase")) options.ignore_case = args[i]["ignoreCase"].get<bool>();
  }
  // String form: a string second argument is the base URL, and it is kept to derive the expected
  // components.
  if (first.is_string()) {
    std::optional<std::string> base;
    if (args.size() > 1 && args[1].is_string()) base = args[1].get<std::string>();
    base_for_expectations = base;
    created = umbra::UrlPattern::create(first.get<std::string>(), base, options);
  } else {
    if (first.contains("baseURL") && first["baseURL"].is_string()) {
      base_for_expectations = first["baseURL"].get<std::string>();
    }
    if (args.size() > 1 && args[1].is_string()) {
      // An init with a separate base URL is a construction error; the C++ API has no
      // such overload, so the case is an expected failure by construction.
      created = umbra::Result<umbra::UrlPattern>(umbra::fail("base URL given with an init"));
    } else {
      created = umbra::UrlPattern::create(init_from(first), options);
    }
  }
  // When an error is expected, a failed construction passes the case and nothing else is checked.
  if (expect_error) {
    if (*created) return "construction succeeded, expected an error";
    return "";
  }
  if (!*created) return "construction failed: " + created->error().message;
  const umbra::UrlPattern& pattern = **created;

  // Component patterns.
  static const std::map<std::string, std::vector<std::string>> kEarlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}}};
  // An unparsable base leaves this empty, so components that would inherit from it are expected to
  // be "*".
  std::optional<umbra::Url> base_url;
  if (base_for_expectations) {
    auto parsed = umbra::parse_url(*base_for_expectations);
    if (parsed) base_url = std::move(*parsed);
  }
  for (const char* component : kComponents) {
    std::string expected;
    if (expected_obj.contains(component)) {
      expected = expected_obj[component].get<std::string>();
    } else if (exactly_empty.contains(component)) {
      expected = "";
    } else if (first.is_object() && first.contains(component) && first[component].is_string() &&
               !first[component].get<std::string>().empty()) {
      expected = first[component].get<std::string>();
    } else if (first.is_object() && [&] {
                 for (const auto& e : kEarlier.at(component)) {
                   if (first.contains(e)) return true;
                 }
                 return false;
               }()) {
      expected = "*";
    } else if (base_url && std::string_view(component) != "username" &&
               std::string_view(component) != "password") {
      expected = base_component(*base_url, component);
    } else {
      expected = "*";
    }
    const std::string& actual = pattern_field(pattern, component);
    if (actual != expected) {
      return std::string("pattern ") + component + " is " + q(actual) + ", expected " + q(expected);
    }
  }

  // Matching.
  const json inputs = entry.contains("inputs") ? entry["inputs"] : json::array();
  // A string first input is matched as a URL string, anything else as an init (missing inputs give
  // an empty init). A string second input is passed as the base in both forms.
  const auto run_exec = [&]() -> umbra::Result<std::optional<umbra::UrlPatternResult>> {
    std::optional<std::string> base;
    if (inputs.size() > 1 && inputs[1].is_string()) base = inputs[1].get<std::string>();
    if (!inputs.empty() && inputs[0].is_string()) return pattern.exec(inputs[0].get<std::string>(), base);
    return pattern.exec(init_from(inputs.empty() ? json::object() : inputs[0]), base);
  };
  // Builds the call exactly as run_exec does, so test() and exec() see the same arguments.
  const auto run_test = [&]() -> umbra::Result<bool> {
    std::optional<std::string> base;
    if (inputs.size() > 1 && inputs[1].is_string()) base = inputs[1].get<std::string>();
    if (!inputs.empty() && inputs[0].is_string()) return pattern.test(inputs[0].get<std::string>(), base);
    return pattern.test(init_from(inputs.empty() ? json::object() : inputs[0]), base);
  };
  // An absent expected_match becomes JSON null, which means no match is expected.
  const json expected_match = entry.contains("expected_match") ? entry["expected_match"] : json();
  // Both calls must fail; a success of either one fails the case, and test() is tried first.
  if (expected_match == "error") {
    if (run_test()) return "test() succeeded, expected an error";
    if (run_exec()) return "exec() succeeded, expected an error";
    return "";
  }
  auto tested = run_test();
  if (!tested) return "test() failed: " + tested.error().message;
  // Only an object means a match. Null (absent) expects test() false and exec() null.
  const bool should_match = expected_match.is_object();
  if (*tested != should_match) return std::string("test() gave ") + (*tested ? "true" : "false");
  auto executed = run_exec();
  if (!executed) return "exec() failed: " + executed.error().message;
  if (!should_match) {
    if (executed->has_value()) return "exec() matched, expected null";
    return "";
  }
  if (!executed->has_value()) return "exec() gave null";
  const umbra::UrlPatternResult& result = **executed;

  // Without its own "inputs", the expected match must echo the inputs as given.
  const json expected_inputs = expected_match.contains("inputs") ? expected_match["inputs"] : inputs;
  if (result.inputs.size() != expected_inputs.size()) return "exec() inputs have the wrong length";
  for (std::size_t i = 0; i < result.inputs.size(); ++i) {
    const auto& input = result.inputs[i];
    // A string input must match a string expectation exactly; an init expectation at that position
    // fails it.
    if (const auto* s = std::get_if<std::string>(&input)) {
      if (!expected_inputs[i].is_string() || *s != expected_inputs[i].get<std::string>()) {
        return "exec() inputs[" + std::to_string(i) + "] is " + q(*s);
      }
      continue;
    }
    // Init inputs are compared on the eight components as optionals, so absent and empty differ;
    // baseURL is not compared.
    const auto& init = std::get<umbra::UrlPatternInit>(input);
    const umbra::UrlPatternInit expected_init = init_from(expected_inputs[i]);
    for (const char* component : kComponents) {
      if (init_field(init, component) != init_field(expected_init, component)) {
        return std::string("exec() inputs[") + std::to_string(i) + "]." + component + " is " +
               show(init_field(init, component));
      }
    }
  }
  for (const char* component : kComponents) {
    json expected;
    // A component missing from expected_match is expected to have input "" and groups {"0": ""},
    // or no groups when it is exactly empty.
    if (expected_match.contains(component)) {
      expected = expected_match[component];
    } else {
      expected = json{{"input", ""}, {"groups", json::object()}};
      if (!exactly_empty.contains(component)) expected["groups"]["0"] = "";
    }
    const auto& actual = result_field(result, component);
    if (actual.input != expected["input"].get<std::string>()) {
      return std::string("exec() ") + component + ".input is " + q(actual.input);
    }
    // Copying into std::map makes the comparison ignore group order. A JSON null stands for a
    // group that matched nothing (nullopt).
    std::map<std::string, std::optional<std::string>> actual_groups(actual.groups.begin(),
                                                                    actual.groups.end());
    std::map<std::string, std::optional<std::string>> expected_groups;
    for (const auto& [key, value] : expected["groups"].items()) {
      expected_groups[key] = value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
    }
    if (actual_groups != expected_groups) {
      std::string got;
      for (const auto& [key, value] : actual_groups) got += " " + q(key) + ":" + show(value);
      return std::string("exec() ") + component + ".groups are {" + got + " }";
    }
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: wpt_urlpattern <data folder> <known-failures file>\n";
    return 2;
  }
  std::ifstream data_file(std::string(argv[1]) + "/urlpatterntestdata.json");
  if (!data_file) {
    std::cerr << "cannot read " << argv[1] << "/urlpatterntestdata.json\n";
    return 2;
  }
  // The whole file is read as text so that surrogates can be replaced before parsing.
  std::stringstream buffer;
  buffer << data_file.rdbuf();
  // With exceptions off, a parse error gives a discarded value instead of throwing.
  const json data = json::parse(replace_lone_surrogates(buffer.str()), nullptr, false);
  if (data.is_discarded() || !data.is_array()) {
    std::cerr << "urlpatterntestdata.json is not a JSON array\n";
    return 2;
  }

  // A missing known-failures file gives an empty set, since getline fails at once. Each key is the
  // text before the first tab.
  std::set<std::string> known;
  std::ifstream known_file(argv[2]);
  for (std::string line; std::getline(known_file, line);) {
    if (line.empty() || line[0] == '#') continue;
    known.insert(line.substr(0, line.find('\t')));
  }

  int passed = 0;
  int failed = 0;
  int known_failed = 0;
  // The id includes the array index, so inserting entries into the data shifts the ids of later
  // listed cases.
  for (std::size_t i = 0; i < data.size(); ++i) {
    const json& entry = data[i];
    // Skipped entries are not counted, but they still take an index.
    if (!entry.contains("pattern")) continue;  // comment entries
    const std::string id = std::to_string(i) + " " + entry["pattern"].dump();
    std::string problem;
    // Accessors on malformed entries (a wrong type, a missing key) throw; this turns that into a
    // failure of the one case.
    try {
      problem = run_case(entry);
    } catch (const std::exception& e) {  // malformed test data
      problem = std::string("bad test entry: ") + e.what();
    }
    if (problem.empty()) {
      ++passed;
      // A listed case that passes is reported but counted as passed; it does not fail the run.
      if (known.contains(id)) std::cout << "listed as known but passes: " << id << "\n";
      continue;
    }
    // Listed failures are counted but not printed.
    if (known.contains(id)) {
      ++known_failed;
      continue;
    }
    ++failed;
    std::cout << id << "\t" << problem << "\n";
  }
  std::cout << "wpt-urlpattern: " << passed << " passed, " << failed << " failed, " << known_failed
            << " known\n";
  // Exit status 1 only when some failure is unlisted; usage and data errors above give 2.
  return failed > 0 ? 1 : 0;
}

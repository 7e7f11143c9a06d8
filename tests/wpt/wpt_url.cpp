// Conformance runner for the URL parser over the web-platform-tests data:
//   wpt_url <data folder> <known-failures file>
// Runs every case of urltestdata.json and toascii.json and prints one line per failing
// case. A case listed in the known-failures file (its input as a JSON string, a tab,
// a reason) that fails is counted as known; one that passes is simply counted as passed.
// The last line is "wpt-url: P passed, F failed, K known"; the exit status is non-zero
// when F > 0.
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "umbra/url.hpp"

namespace {

using nlohmann::json;

struct Totals {
  int passed = 0, failed = 0, known = 0;
};

std::optional<json> read_json(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    std::cerr << path << ": " << e.what() << "\n";
    return std::nullopt;
  }
}

// Inputs of the listed cases, as JSON strings.
std::set<std::string> read_known_failures(const std::string& path) {
  std::set<std::string> known;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    known.insert(line.substr(0, tab));
  }
  return known;
}

std::string quoted(const std::string& s) { return json(s).dump(); }

void record(Totals& totals, const std::set<std::string>& known, const std::string& key,
            const std::string& description, const std::string& problems) {
  if (problems.empty()) {
    ++totals.passed;
    return;
  }
  const bool listed = known.contains(key);
  ++(listed ? totals.known : totals.failed);
  std::cout << (listed ? "known " : "FAIL ") << description << ": " << problems << "\n";
}

void run_url_cases(const json& cases, const std::set<std::string>& known, Totals& totals) {
  static constexpr std::pair<const char*, std::string (umbra::Url::*)() const> kGetters[] = {
      {"href", &umbra::Url::href},         {"origin", &umbra::Url::origin},
      {"protocol", &umbra::Url::protocol}, {"username", &umbra::Url::username},
      {"password", &umbra::Url::password}, {"host", &umbra::Url::host},
      {"hostname", &umbra::Url::hostname}, {"port", &umbra::Url::port},
      {"pathname", &umbra::Url::pathname}, {"search", &umbra::Url::search},
      {"hash", &umbra::Url::hash},
  };
  for (const auto& c : cases) {
    if (!c.is_object()) continue;  // comments
    const std::string input = c.at("input").get<std::string>();
    const bool has_base = c.contains("base") && c.at("base").is_string();
    const std::string base = has_base ? c.at("base").get<std::string>() : std::string{};
    const bool expect_failure = c.value("failure", false);
    std::string description = "url " + quoted(input) + " base " + (has_base ? quoted(base) : "null");
    std::ostringstream problems;

    std::optional<umbra::Url> parsed_base;
    if (has_base) {
      auto b = umbra::parse_url(base);
      if (!b) {
        record(totals, known, quoted(input), description, "base does not parse: " + b.error().message);
        continue;
      }
      parsed_base = std::move(*b);
    }
    auto url = umbra::parse_url(input, parsed_base ? &*parsed_base : nullptr);
    if (expect_failure) {
      if (url) problems << "expected failure, got " << quoted(url->href());
    } else if (!url) {
      problems << "failed to parse: " << url.error().message;
    } else {
      for (const auto& [name, getter] : kGetters) {
        if (!c.contains(name)) continue;
        const std::string expected = c.at(name).get<std::string>();
        const std::string actual = ((*url).*getter)();
        if (actual != expected) problems << name << " " << quoted(actual) << " != " << quoted(expected) << "; ";
      }
    }
    record(totals, known, quoted(input), description, problems.str());
  }
}

void run_toascii_cases(const json& cases, const std::set<std::string>& known, Totals& totals) {
  for (const auto& c : cases) {
    if (!c.is_object()) continue;
    const std::string input = c.at("input").get<std::string>();
    const bool expect_failure = c.at("output").is_null();
    const std::string output = expect_failure ? std::string{} : c.at("output").get<std::string>();
    std::ostringstream problems;

    // As a host of a special URL.
    auto url = umbra::parse_url("https://" + input + "/x");
    if (expect_failure) {
      if (url) problems << "expected failure as a host, got " << quoted(url->href()) << "; ";
    } else if (!url) {
      problems << "failed to parse as a host: " << url.error().message << "; ";
    } else {
      if (url->host() != output) problems << "host " << quoted(url->host()) << " != " << quoted(output) << "; ";
      if (url->hostname() != output) problems << "hostname " << quoted(url->hostname()) << "; ";
      if (url->pathname() != "/x") problems << "pathname " << quoted(url->pathname()) << "; ";
      if (url->href() != "https://" + output + "/x") problems << "href " << quoted(url->href()) << "; ";
    }
    // And through domain to ASCII directly (the inputs hold no percent sign and no
    // IPv4 address, so the host parser adds nothing to it here).
    auto ascii = umbra::domain_to_ascii(input);
    if (expect_failure) {
      if (ascii) problems << "domain_to_ascii gave " << quoted(*ascii) << "; ";
    } else if (!ascii) {
      problems << "domain_to_ascii failed: " << ascii.error().message << "; ";
    } else if (*ascii != output) {
      problems << "domain_to_ascii " << quoted(*ascii) << " != " << quoted(output) << "; ";
    }
    record(totals, known, quoted(input), "toascii " + quoted(input), problems.str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: wpt_url <data folder> <known-failures file>\n";
    return 2;
  }
  const std::string folder = argv[1];
  const auto url_cases = read_json(folder + "/urltestdata.json");
  const auto toascii_cases = read_json(folder + "/toascii.json");
  if (!url_cases || !toascii_cases) {
    std::cerr << "cannot read the test data in " << folder << "\n";
    return 2;
  }
  const auto known = read_known_failures(argv[2]);
  Totals totals;
  run_url_cases(*url_cases, known, totals);
  run_toascii_cases(*toascii_cases, known, totals);
  std::cout << "wpt-url: " << totals.passed << " passed, " << totals.failed << " failed, " << totals.known
            << " known\n";
  return totals.failed > 0 ? 1 : 0;
}

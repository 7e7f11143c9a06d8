// The window-state file: its strict reader, its exact writer, and reading and replacing
// it on disk without ever leaving a half-written file behind.
#include <array>
#include <exception>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/durable_files.hpp"
#include "core/json_text.hpp"
#include "umbra/plugins/window_state.hpp"

namespace umbra::window_state {
namespace {

using nlohmann::json;

// The record's fields, in record and file order.
constexpr std::array<std::string_view, 10> kFields = {
    "width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen"};

// A state file larger than this is not one of ours: a record takes about 250 bytes.
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

int field_index(std::string_view name) {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (kFields[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// An integer (no fraction, no exponent) within [low, high].
template <class T>
bool read_integer(const json& value, T& out) {
  constexpr auto low = static_cast<std::int64_t>(std::numeric_limits<T>::min());
  constexpr auto high = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > high) return false;
    out = static_cast<T>(v);
    return true;
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v < low || (v >= 0 && static_cast<std::uint64_t>(v) > high)) return false;
    out = static_cast<T>(v);
    return true;
  }
  return false;
}

bool read_bool(const json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

// Sets field `index` of the record from `value`; false when the value does not fit.
bool read_field(int index, const json& value, WindowSnapshot& record) {
  switch (index) {
    case 0: return read_integer(value, record.width);
    case 1: return read_integer(value, record.height);
    case 2: return read_integer(value, record.x);
    case 3: return read_integer(value, record.y);
    case 4: return read_integer(value, record.prev_x);
    case 5: return read_integer(value, record.prev_y);
    case 6: return read_bool(value, record.maximized);
    case 7: return read_bool(value, record.visible);
    case 8: return read_bool(value, record.decorated);
    case 9: return read_bool(value, record.fullscreen);
    default: return false;
  }
}

Result<WindowSnapshot> read_record(const json& value) {
  WindowSnapshot record;
  if (value.is_array()) {
    if (value.size() != kFields.size()) return fail("a record array must hold ten values");
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (!read_field(static_cast<int>(i), value[i], record)) {
        return fail("bad value for " + std::string(kFields[i]));
      }
    }
    return record;
  }
  if (!value.is_object()) return fail("a record must be an object or an array");
  std::array<bool, kFields.size()> seen{};
  for (const auto& [name, member] : value.items()) {
    const int index = field_index(name);
    if (index < 0) continue;  // other names are skipped
    if (!read_field(index, member, record)) return fail("bad value for " + name);
    seen[static_cast<std::size_t>(index)] = true;
  }
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (!seen[i]) return fail("missing " + std::string(kFields[i]));
  }
  return record;
}

}  // namespace

Result<StateMap> parse_state_file(std::string_view text) {
  switch (check_json_text(text)) {
    case JsonTextProblem::None: break;
    case JsonTextProblem::NulByte: return fail("the state file holds a NUL byte");
    case JsonTextProblem::TooDeep: return fail("the state file is nested too deeply");
  }
  // The parser would skip a byte-order mark; it is no part of JSON text.
  if (text.starts_with("\xEF\xBB\xBF")) return fail("the state file starts with a byte-order mark");
  // The parsed object keeps one value per name, so a label or a record's field that
  // appears twice is caught while parsing: the open containers are followed, and the
  // labels (names of the top-level object) and the field names of each record (an
  // object directly inside it) are counted.
  struct Open {
    bool object;
    std::set<std::string, std::less<>> fields;
  };
  std::vector<Open> open;
  std::set<std::string, std::less<>> labels;
  bool repeated = false;
  bool repeated_label = false;
  auto watch = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open.push_back({true, {}}); break;
      case json::parse_event_t::array_start: open.push_back({false, {}}); break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case json::parse_event_t::key:
        if (open.size() == 1 && open[0].object && parsed.is_string() &&
            !labels.insert(parsed.get_ref<const std::string&>()).second) {
          repeated_label = true;
        }
        if (open.size() == 2 && open[0].object && open[1].object && parsed.is_string()) {
          const auto& name = parsed.get_ref<const std::string&>();
          if (field_index(name) >= 0 && !open[1].fields.insert(name).second) repeated = true;
        }
        break;
      default: break;
    }
    return true;
  };
  const json document = json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (document.is_discarded()) return fail("the state file is not JSON");
  if (repeated) return fail("a record names a field twice");
  if (repeated_label) return fail("a window label appears twice");
  if (!document.is_object()) return fail("the state file must hold an object");
  StateMap states;
  for (const auto& [label, value] : document.items()) {
    auto record = read_record(value);
    if (!record) return fail(label + ": " + record.error().message);
    states.insert_or_assign(label, *record);
  }
  return states;
}

std::string format_state_file(const StateMap& states) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [label, r] : states) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["width"] = r.width;
    record["height"] = r.height;
    record["x"] = r.x;
    record["y"] = r.y;
    record["prev_x"] = r.prev_x;
    record["prev_y"] = r.prev_y;
    record["maximized"] = r.maximized;
    record["visible"] = r.visible;
    record["decorated"] = r.decorated;
    record["fullscreen"] = r.fullscreen;
    document[label] = std::move(record);
  }
  // Labels that are not valid UTF-8 are written with replacement characters rather than
  // failing the whole file.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<StateMap> read_state_file(const std::filesystem::path& file) {
  // Only a plain file is read: a device never ends and a pipe may never answer.
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (error) return fail("cannot read " + file.string() + ": " + error.message());
  if (!std::filesystem::is_regular_file(status)) return fail(file.string() + " is not a plain file");
  const auto size = std::filesystem::file_size(file, error);
  if (error) return fail("cannot read " + file.string() + ": " + error.message());
  if (size > kMaxFileBytes) return fail("the state file is too large");
  // Read in pieces, never more than the limit, whatever the size said: a file may grow,
  // or report no size at all. A read error ends up as the stream's bad state (the
  // stream's read does not throw), so a failing disk is a damaged file, not a crash.
  std::string text;
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot open " + file.string());
    std::array<char, 16 * 1024> piece;
    while (in) {
      in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
      if (text.size() > kMaxFileBytes) return fail("the state file is too large");
    }
    if (in.bad()) return fail("cannot read " + file.string());
  } catch (const std::exception& failure) {
    return fail("cannot read " + file.string() + ": " + failure.what());
  }
  return parse_state_file(text);
}

namespace {

// A temporary file of an earlier save of `file` that did not finish: the file's name,
// a dot, a name of letters and digits, and ".tmp".
bool temporary_of(const std::string& name, const std::string& file_name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= file_name.size() + 1 + kSuffix.size() || !name.starts_with(file_name) ||
      name[file_name.size()] != '.' || !name.ends_with(kSuffix)) {
    return false;
  }
  const std::string_view middle = std::string_view(name).substr(
      file_name.size() + 1, name.size() - file_name.size() - 1 - kSuffix.size());
  for (char c : middle) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// Removes what interrupted saves left behind; what cannot be removed stays.
void remove_leftover_temporaries(const std::filesystem::path& folder, const std::string& file_name) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
  if (error) return;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return;
    if (!temporary_of(it->path().filename().string(), file_name)) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace

Result<void> write_state_file(const std::filesystem::path& file, const StateMap& states) {
  std::error_code error;
  const std::filesystem::path folder = file.parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, error);
    if (error) return fail("cannot create " + folder.string() + ": " + error.message());
  }
  // A save that was cut off (the program killed, the machine off) left its temporary
  // file behind.
  remove_leftover_temporaries(folder, file.filename().string());
  // The new contents go to a file of their own in the same folder and are flushed to
  // disk; only then does that file take the old file's place in one rename, and the
  // folder is flushed so that the rename itself lasts. The old contents stay whole until
  // the new ones are.
  std::ostringstream suffix;
  try {
    std::random_device random;
    suffix << std::hex << random() << random();
  } catch (const std::exception&) {
    suffix << "new";  // no random source: a fixed name still works for one writer
  }
  std::filesystem::path temporary = file;
  temporary += "." + suffix.str() + ".tmp";
  const std::string text = format_state_file(states);
  if (auto written = write_file_flushed(temporary, text); !written) {
    std::filesystem::remove(temporary, error);
    return written;
  }
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return fail("cannot replace " + file.string() + ": " + error.message());
  }
  // The file is in place; a folder that cannot be flushed changes nothing about that.
  (void)flush_folder(folder.empty() ? std::filesystem::path(".") : folder);
  return {};
}

}  // namespace umbra::window_state

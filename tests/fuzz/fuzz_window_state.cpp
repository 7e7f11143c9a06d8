// The window-state file's reader on any text: no crash, and a table it accepts, written
// out again, reads back as the same table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "umbra/plugins/window_state.hpp"

namespace ws = umbra::window_state;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto states = ws::parse_state_file(zintu_fuzz::as_text(data, size));
  if (!states) return 0;
  const std::string text = ws::format_state_file(*states);
  auto again = ws::parse_state_file(text);
  if (!again) zintu_fuzz::property_failed("a written table does not read back", text + ": " + again.error().message);
  if (*again != *states) zintu_fuzz::property_failed("a written table reads back different", text);
  return 0;
}

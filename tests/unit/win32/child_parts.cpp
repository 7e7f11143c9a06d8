// The parts a copy of the test program runs as a child process.
#include <fstream>
#include <string>

#include "child_process.hpp"
#include "umbra/fatal.hpp"
#include "win32/text.hpp"

namespace win32_test {

int run_hand_over_child(int argc, wchar_t** argv);  // single_instance_test.cpp

bool run_child_part(int argc, wchar_t** argv, int& exit_code) {
  if (argc < 2) return false;
  const std::wstring part = argv[1];
  if (part == L"--fatal") {
    umbra::fatal("unable to create thread with 8MiB stack", "the system said no");
  }
  if (part == L"--record-open" && argc >= 4) {
    // Stands in for the default browser: writes the address it was given to a file.
    std::ofstream(argv[2], std::ios::binary) << umbra::win32::to_utf8(argv[3]);
    exit_code = 0;
    return true;
  }
  if (part == L"--hand-over") {
    exit_code = run_hand_over_child(argc, argv);
    return true;
  }
  return false;
}

}  // namespace win32_test

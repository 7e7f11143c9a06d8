#pragma once
// Copies of the test program started as child processes: the tests that need a second
// process run one of the parts that main() picks from the first argument.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace win32_test {

struct ChildResult {
  DWORD exit_code = 0;
  std::string error_output;  // what the child wrote on standard error
};

// This program's own path.
std::wstring own_path();

// Quotes one argument the way CommandLineToArgvW reads it back.
std::wstring quote_argument(const std::wstring& argument);

// Starts this program with `arguments` (after its path) in `directory` (empty: this
// process's own), waits for it while this thread's window messages are dispatched, and
// gives its exit code and its standard error.
ChildResult run_child(const std::vector<std::wstring>& arguments, const std::wstring& directory = L"");

// The parts a child can run; main() calls this first and runs the tests when it is false.
bool run_child_part(int argc, wchar_t** argv, int& exit_code);

}  // namespace win32_test

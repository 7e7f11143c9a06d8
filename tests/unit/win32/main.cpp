// The Win32 tests' entry: a child part when the first argument names one, else the tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include "child_process.hpp"
#include "win32/handles.hpp"

int main(int argc, char** argv) {
  int wide_count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &wide_count);
  const umbra::win32::UniqueLocal owned(wide);
  int exit_code = 0;
  if (wide && win32_test::run_child_part(wide_count, wide, exit_code)) return exit_code;
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}

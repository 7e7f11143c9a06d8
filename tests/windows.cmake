# The tests of the Windows build, run under Wine through the toolchain's emulator: the
# portable unit tests (those that need no GTK or WebKit), the Win32 pieces' own tests and
# both conformance runners. Each unit-test program is one CTest test, so that Wine starts
# once per program rather than once per case.
function(zintu_windows_tests name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE;LIBS")
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${excluded})
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/unit/support
    ${PROJECT_SOURCE_DIR}/umbra/src)
  target_compile_definitions(${name} PRIVATE
    ZINTU_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZINTU_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
endfunction()

zintu_windows_tests(web_tests unit/web LIBS umbra_web GTest::gtest_main)
zintu_windows_tests(acl_tests unit/acl LIBS umbra_core zintu_context GTest::gtest_main)
# Not here: the thread's name as Linux keeps it (the Win32 tests check threads), the
# Linux backend's own pieces, and the call batch reader's test (it runs the reader in the
# Linux engine's JavaScriptCore).
zintu_windows_tests(shell_tests unit/shell EXCLUDE thread_test.cpp main_loop_test.cpp
  browser_args_test.cpp navigation_tracker_test.cpp page_bridge_test.cpp call_batch_test.cpp
  LIBS umbra PkgConfig::BROTLIENC GTest::gtest_main)
# Not here: the loader of the compiled-in icon group (Windows reads its own resource).
zintu_windows_tests(app_tests unit/app EXCLUDE default_icon_test.cpp
  LIBS zintu_lib GTest::gtest_main)

add_subdirectory(unit/win32)
add_subdirectory(wpt)
add_subdirectory(e2e/wine)

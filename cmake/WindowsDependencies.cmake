# The dependencies of the Windows build. PCRE2, Brotli and libidn2 are mingw builds of
# Debian's own sources, found through the pkg-config files in ZINTU_WINDOWS_PREFIX (see
# scripts/build-windows); nlohmann-json is the installed header library; GoogleTest is built
# here from Debian's googletest sources.
find_package(PkgConfig REQUIRED)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
find_package(Threads REQUIRED)

set(ZINTU_JSON_INCLUDE "${ZINTU_WINDOWS_PREFIX}/json" CACHE PATH
    "Folder holding nlohmann/json.hpp (a link to the installed headers)")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ZINTU_JSON_INCLUDE}")

if(ZINTU_BUILD_TESTS)
  pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
  set(ZINTU_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian's googletest)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZINTU_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # GoogleTest's own list names its targets GTest::gtest, GTest::gtest_main and GTest::gmock.
endif()
set(ZINTU_BUILD_BENCH OFF)

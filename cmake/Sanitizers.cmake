# Two instrumented builds, each in a build folder of its own:
#   ZINTU_SANITIZE - GCC or clang, AddressSanitizer + UndefinedBehaviorSanitizer; any
#                    report ends the test. Builds the libraries, the unit and conformance
#                    tests and the fuzz targets' seed runs; not the program, its end-to-end
#                    tests or the benchmarks.
#   ZINTU_FUZZ     - clang only: the fuzz targets linked with libFuzzer (tests/fuzz/README.md).
option(ZINTU_SANITIZE "Instrument everything with ASan and UBSan (unit and conformance tests only)" OFF)
option(ZINTU_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)

set(ZINTU_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
if(ZINTU_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZINTU_FUZZ needs clang (libFuzzer), e.g. CXX=clang++-16 CC=clang-16")
  endif()
  list(APPEND ZINTU_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    # libstdc++ offers <expected> only when __cpp_concepts says 202002; clang before 19
    # implements what it needs but still says 201907.
    add_compile_options(-D__cpp_concepts=202002L -Wno-macro-redefined)
  endif()
endif()
if(ZINTU_SANITIZE OR ZINTU_FUZZ)
  # Line tables only: the reports still name file and line. The tests are built without
  # optimisation, which halves their compile time; the fuzz targets need the speed of -O1.
  if(ZINTU_FUZZ)
    add_compile_options(${ZINTU_SANITIZER_FLAGS} -O1 -g1)
  else()
    add_compile_options(${ZINTU_SANITIZER_FLAGS} -O0 -g1)
  endif()
  add_link_options(${ZINTU_SANITIZER_FLAGS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's flow analysis sees through the instrumentation poorly and warns of values
    # "maybe used uninitialized" in library templates; ASan checks the real thing.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  set(ZINTU_BUILD_BENCH OFF)  # a plain variable: shadows the option's cache entry
endif()

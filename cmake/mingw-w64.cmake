# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads, everything linked
# statically), running the built programs (tests included) under Debian's Wine.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DZINTU_WINDOWS_PREFIX=<folder with the mingw builds of the dependencies>
#
# scripts/build-windows does all of it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZINTU_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZINTU_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZINTU_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZINTU_MINGW_TRIPLE}-windres)

set(ZINTU_WINDOWS_PREFIX "" CACHE PATH "Folder holding the mingw builds of the dependencies")
set(CMAKE_FIND_ROOT_PATH /usr/${ZINTU_MINGW_TRIPLE} ${ZINTU_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees only the dependencies built for Windows.
if(ZINTU_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${ZINTU_WINDOWS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# Wide-character Windows functions throughout; no DLLs of the compiler's run time to ship.
set(CMAKE_C_FLAGS_INIT "-DUNICODE -D_UNICODE")
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Built programs run under Wine (through wine-run, which sets Wine's environment), in a prefix
# of the build folder's own.
set(ZINTU_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine" CACHE PATH "Wine prefix of the built programs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${ZINTU_WINE_PREFIX})

# umbra on Windows: the portable libraries and the Win32 pieces (src/win32).
#   umbra_web   - web standards: URL parser, URL patterns, globs, semantic versions
#   umbra_core  - the portable shell core
#   umbra_win32 - the Windows platform (src/core/platform.hpp) and its Win32 pieces: fatal
#                 exit, threads, display settings, the single-instance hand-over, app
#                 folders, window geometry, the opener, the call key's randomness, PNG
#                 decoding
file(GLOB UMBRA_WEB_SOURCES CONFIGURE_DEPENDS
  src/url/*.cpp src/urlpattern/*.cpp src/glob/*.cpp src/version/*.cpp)
add_library(umbra_web STATIC ${UMBRA_WEB_SOURCES})
target_include_directories(umbra_web PUBLIC include PRIVATE src)
target_link_libraries(umbra_web PUBLIC PkgConfig::IDN2 PkgConfig::PCRE2)

file(GLOB UMBRA_CORE_SOURCES CONFIGURE_DEPENDS
  src/core/*.cpp src/acl/*.cpp src/assets/*.cpp src/plugins/*.cpp)
add_library(umbra_core STATIC ${UMBRA_CORE_SOURCES})
target_include_directories(umbra_core PUBLIC include PRIVATE src)
target_link_libraries(umbra_core PUBLIC umbra_web nlohmann_json::nlohmann_json
  PkgConfig::BROTLIDEC Threads::Threads)

file(GLOB UMBRA_WIN32_SOURCES CONFIGURE_DEPENDS src/win32/*.cpp)
add_library(umbra_win32 STATIC ${UMBRA_WIN32_SOURCES})
target_include_directories(umbra_win32 PUBLIC include PRIVATE src)
target_link_libraries(umbra_win32 PUBLIC umbra_core
  PRIVATE bcrypt shell32 shcore ole32 uuid user32 gdi32 windowscodecs advapi32)
# The backend implements the core's platform seam; its make_platform() is the one thing the
# core takes from it, so each needs the other.
target_link_libraries(umbra_core PUBLIC umbra_win32)

add_library(umbra INTERFACE)
target_link_libraries(umbra INTERFACE umbra_win32 umbra_core)

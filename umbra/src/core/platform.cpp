// The process's own platform, for the services used outside any one application.
#include "core/platform.hpp"

namespace umbra {

Platform& process_platform() {
  static const std::unique_ptr<Platform> platform = make_platform();
  return *platform;
}

}  // namespace umbra

#pragma once
// The single-instance hand-over's platform part on Linux: a lock file held with flock and
// a Unix-domain socket beside it, in a folder only this user can enter.
#include <memory>

#include "plugins/single_instance.hpp"

namespace umbra::gtk {

std::unique_ptr<single_instance::Platform> make_single_instance_platform();

}  // namespace umbra::gtk

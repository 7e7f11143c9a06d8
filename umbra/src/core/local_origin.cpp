// Whether an address is one of the shell's own pages.
#include "umbra/local_origin.hpp"

namespace umbra {

bool LocalOrigin::contains(const Url& url) const {
  if (scheme.empty() || url.scheme() != scheme) return false;
  const auto& record = url.record();
  return record.host && *record.host == host && record.port == port;
}

}  // namespace umbra

// The web service entry; the HTTP layer is not part of this build yet.
#include "server/server.h"

namespace skill {

Status runServer(const std::string& /*host*/, int64_t /*port*/,
                 const std::string& /*skillRoot*/) {
  return Error{"the web service is not available in this build"};
}

}  // namespace skill

// The local web service: static user-interface files and the JSON API.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"

namespace skill {

// Serves on host:port until the listener fails; `skillRoot` is the default
// package root of conversions. Returns the reason the service stopped.
Status runServer(const std::string& host, int64_t port,
                 const std::string& skillRoot);

}  // namespace skill

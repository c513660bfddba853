// The local web service: static user-interface files and the JSON API.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"
#include "server/http_message.h"

namespace skill {

// Prints the two start-up lines, serves on host:port until the listener
// fails, then prints "server exit: <reason>". `skillRoot` is the default
// package root of conversions. Always returns success: a stopped service is
// the normal end of service mode.
Status runServer(const std::string& host, int64_t port,
                 const std::string& skillRoot);

// The reply to one request: host check, canonical-path redirect, body limit,
// origin check on the API, then the API endpoints or the static files.
HttpReply routeRequest(const HttpRequest& req, const std::string& listenHost,
                       const std::string& skillRoot);

}  // namespace skill

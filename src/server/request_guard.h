// The checks that keep the local service to local callers: the Host header
// against DNS rebinding, and the Origin header of API requests against
// cross-site pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_message.h"

namespace skill {

// nullopt when the request's Host header names a loopback host (127.0.0.0/8
// in any IPv4 spelling, "localhost" in any case, an IPv6 loopback in
// brackets), the configured `listenHost` (case-insensitive, brackets
// optional), or any IP literal when `listenHost` is a wildcard ("", "0.0.0.0",
// "::", "[::]"); an optional ":port" follows the host. Otherwise, and when
// the header is missing, the 403 JSON reply {"error": "forbidden host"}.
std::optional<HttpReply> checkHost(const HttpRequest& req,
                                   const std::string& listenHost);

// For the API paths (findApiRoute) and every method but OPTIONS: the 403
// JSON reply {"error": "forbidden origin"} when Sec-Fetch-Site says
// "cross-site" or "same-site"; else nullopt when there is no Origin header,
// or when its host is a loopback host or the request's own Host (host and
// port equal); otherwise, "null" included, the same 403. Other paths always
// give nullopt.
std::optional<HttpReply> checkOrigin(const HttpRequest& req);

// For the API paths: the 403 JSON reply {"error": "forbidden user"} when the
// connection comes over loopback from a socket whose owner is not `owner`
// (the user running the service) or could not be found; else nullopt.
// Connections from other machines are not judged here.
std::optional<HttpReply> checkPeerUser(const HttpRequest& req, uint32_t owner);

// True when `host` (a listen host or a Host header's host, without port)
// names only this machine: "localhost", 127.0.0.0/8 in any IPv4 spelling,
// or [::1].
bool isLoopbackHost(std::string_view host);

}  // namespace skill

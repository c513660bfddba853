// Serves the browser user interface: maps request paths to files under the
// web directory and answers them like a static file server (content type,
// modification time, conditional and range requests, HEAD).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http/http_date.h"
#include "http/http_message.h"
#include "server/content_type.h"

namespace skill {

// Answers a request of the catch-all route from the files under `webDir`
// (the service passes the folder findWebRoot chose, see web_root.h):
// OPTIONS gets 204 with the cross-origin headers on every path; a path
// under "/api/" gets 404 "not found"; a path that climbs out of `webDir`
// once decoded gets 400 "invalid path"; a missing file 404 "404 page not
// found". A directory, or a path ending in "/", serves its index.html.
// Served files carry the three cross-origin headers, Last-Modified and
// Accept-Ranges, and honour If-Modified-Since, If-None-Match "*", If-Match,
// If-Unmodified-Since, If-Range and a single byte range. A reply to HEAD
// has an empty body and the length it would have had in "Content-Length";
// other replies leave that header to the transport.
HttpReply staticHandler(const HttpRequest& req, const std::string& webDir);

}  // namespace skill

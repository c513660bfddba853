// The open-folder endpoint: shows a package directory in the desktop file
// browser of the machine that runs the service.
#pragma once

#include "http/http_message.h"

namespace skill {

// Serves "/api/open-dir": 204 for OPTIONS, 405 "method not allowed" for
// anything but GET; for GET the first "path" query value, trimmed and made
// absolute against the working directory, must name a directory (400
// "missing path", "invalid path" or "target directory not found") before
// the opener runs (500 "open command not available" or the opener's
// failure); 200 {"ok": true, "target_dir": <absolute path>} on success.
// Every reply carries the cross-origin headers.
HttpReply openDirHandler(const HttpRequest& r);

}  // namespace skill

// The package-check endpoint: the findings of the package check for a
// folder on the machine that runs the service.
#pragma once

#include "core/byte_budget.h"
#include "http/http_message.h"

namespace skill {

// Serves "/api/check": 204 for OPTIONS, 405 "method not allowed" for
// anything but GET. For GET the first "path" query value is resolved as
// "/api/open-dir" resolves it (400 "missing path" or "invalid path", 404
// "target directory not found"), then the package in it is checked: 200
// with {"package_dir", "ok", "findings"} in that order, indented, with no
// line feed after it, whatever the findings. The two files read are held
// against `budget` (none: no limit); 503 "server busy" when it stays
// spent. Every reply carries the cross-origin headers.
HttpReply checkHandler(const HttpRequest& r, ByteBudget* budget);

}  // namespace skill

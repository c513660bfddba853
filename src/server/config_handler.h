// The configuration endpoint: the effective AI settings with the key
// masked, and the service's skill root.
#pragma once

#include <string>

#include "http/http_message.h"

namespace skill {

// Serves "/api/config": 204 for OPTIONS, 200 with ai_enabled,
// api_key_masked, api_key_present, base_url, model, skill_root and timeout
// (whole seconds) for GET, 405 "method not allowed" otherwise; every reply
// carries the cross-origin headers. The settings are resolved anew on each
// call, without overrides; `skillRoot` is reported exactly as given.
HttpReply configHandler(const HttpRequest& r, const std::string& skillRoot);

}  // namespace skill

// The convert endpoint: one JSON request body in, one conversion, the
// SkillResult or an error object out.
#pragma once

#include <cstddef>
#include <string>

#include "core/byte_budget.h"
#include "core/json.h"
#include "generate/arg_spec.h"
#include "generate/package_io.h"
#include "http/http_message.h"

namespace skill {

// Serves "/api/convert": 204 for OPTIONS, 405 "method not allowed" for
// anything but POST, 400 "invalid body", "bad json" or "missing
// js_script_code or js_script_path", 500 with the conversion's error, else
// 200 with the SkillResult. Every reply carries the cross-origin headers.
// `skillRoot` is the service's package root, used when the request names
// none. With a `budget` (the one the request's body was admitted against),
// the conversion first reserves the memory its script needs
// (estimateConversionBytes; a script file is read here for that) and
// answers 503 "server busy" when that is not to be had within the budget's
// wait. A request with "cancel_on_disconnect": true whose client leaves
// before the conversion ends gets 500 "已取消：客户端已断开，未写入" when it
// was to write, and writes nothing.
HttpReply convertHandler(const HttpRequest& r, const std::string& skillRoot,
                         ByteBudget* budget = nullptr);

// The conversion inputs that a decoded request object asks for. Members of
// an unusable kind fall back to their defaults; nothing here fails. Taken
// by value, so that a caller done with the object can move the script out.
// An "@path" argument declaration is read through `loadArgFile`; one
// that cannot be read or decoded is dropped. With "cancel_on_disconnect":
// true the conversion is called off (no model wait, no write) once
// `clientGone` says the client has left; otherwise it is never asked.
GenerateRequest readConvertRequest(JsonValue payload,
                                   const std::string& skillRoot,
                                   const ArgFileLoader& loadArgFile,
                                   const CancelCheck& clientGone = {});

// One member value as text: "" for absent (nullptr) or null, a string
// unchanged, a number in plain decimal notation without exponent (1000000,
// 0.0000001, -0), anything else as renderValue.
std::string strValue(const JsonValue* v);

}  // namespace skill

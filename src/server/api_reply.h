// The reply helpers every API endpoint shares: the cross-origin headers and
// complete JSON replies.
#pragma once

#include <string_view>

#include "core/json.h"
#include "generate/skill_result.h"
#include "http/http_message.h"

namespace skill {

// Sets exactly the three cross-origin headers (allow any origin, the
// Content-Type request header and the methods GET, POST and OPTIONS),
// replacing earlier values. Call it before the status is decided.
void handleCORS(HttpReply& w);

// Makes `w` a complete JSON reply: Content-Type
// "application/json; charset=utf-8", `status`, and `obj` as indented JSON
// with no line feed after the closing brace.
void writeJSON(HttpReply& w, int status, const JsonValue& obj);
void writeJSON(HttpReply& w, int status, const SkillResult& result);

// writeJSON of the object {"error": message}.
void writeJsonError(HttpReply& w, int status, std::string_view message);

// Seconds a client is asked to wait before it tries a refused request again.
inline constexpr int kBusyRetryAfterSeconds = 5;

// The 503 reply to a request that found the service's memory budget spent:
// cross-origin headers, "Retry-After", and {"error": "server busy"}.
HttpReply busyReply();

// An empty 204 reply, the answer to every "OPTIONS" request.
void writeNoContent(HttpReply& w);

// Sets the cross-origin headers on `w`, then answers a preflight (OPTIONS:
// 204) and every method other than `allowed` (405 "method not allowed").
// Returns true when `w` is now the complete reply.
bool answerPreflightOrWrongMethod(const HttpRequest& r,
                                  std::string_view allowed, HttpReply& w);

}  // namespace skill

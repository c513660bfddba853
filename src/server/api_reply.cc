// Cross-origin headers and JSON replies for the API endpoints.
#include "server/api_reply.h"

#include <string>
#include <utility>

namespace skill {
namespace {

constexpr char kJsonContentType[] = "application/json; charset=utf-8";

void setJsonBody(HttpReply& w, int status, std::string body) {
  w.setHeader("Content-Type", kJsonContentType);
  w.Status = status;
  w.Body = std::move(body);
}

}  // namespace

void handleCORS(HttpReply& w) {
  w.setHeader("Access-Control-Allow-Origin", "*");
  w.setHeader("Access-Control-Allow-Headers", "Content-Type");
  w.setHeader("Access-Control-Allow-Methods", "GET,POST,OPTIONS");
}

void writeJSON(HttpReply& w, int status, const JsonValue& obj) {
  setJsonBody(w, status, writeJson(obj, JsonStyle::Indented));
}

void writeJSON(HttpReply& w, int status, const SkillResult& result) {
  setJsonBody(w, status, writeSkillResultJson(result, JsonStyle::Indented));
}

// Goes through writeJSON, so error replies share the content type and indentation of every other
// JSON reply.
void writeJsonError(HttpReply& w, int status, std::string_view message) {
  JsonValue obj = JsonValue::object();
  obj["error"] = std::string(message);
  writeJSON(w, status, obj);
}

// Only status and body change; headers already set, such as the cross-origin ones, stay.
void writeNoContent(HttpReply& w) {
  w.Status = 204;
  w.Body.clear();
}

bool answerPreflightOrWrongMethod(const HttpRequest& r,
                                  std::string_view allowed, HttpReply& w) {
  // The cross-origin headers go on first so that the 204, the 405 and the reply the caller
  // finishes after a false return all carry them.
  handleCORS(w);
  if (r.Method == "OPTIONS") {
    writeNoContent(w);
    return true;
  }
  // OPTIONS was answered above, so it never gets 405; the match is exact, so "get" is refused when
  // `allowed` is "GET".
  if (r.Method != allowed) {
    writeJsonError(w, 405, "method not allowed");
    return true;
  }
  return false;
}

HttpReply busyReply() {
  HttpReply w;
  handleCORS(w);
  w.setHeader("Retry-After", std::to_string(kBusyRetryAfterSeconds));
  writeJsonError(w, 503, "server busy");
  return w;
}

}  // namespace skill

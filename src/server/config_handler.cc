// Reports the AI settings a conversion without overrides would get; the key
// itself never leaves the service, only its masked form, and neither do
// credentials written into the base URL.
#include "server/config_handler.h"

#include <optional>

#include "ai/ai_config.h"
#include "core/json.h"
#include "core/text.h"
#include "core/url_parts.h"
#include "server/api_reply.h"

namespace skill {

HttpReply configHandler(const HttpRequest& r, const std::string& skillRoot) {
  HttpReply w;
  if (answerPreflightOrWrongMethod(r, "GET", w)) {
    return w;
  }
  const AiConfig cfg = resolveAIConfig(std::nullopt);
  JsonValue obj = JsonValue::object();
  obj["ai_enabled"] = cfg.Enabled;
  obj["api_key_masked"] = maskSecret(cfg.APIKey);
  obj["api_key_present"] = !isBlank(cfg.APIKey);
  // Credentials written into the address are as secret as the key.
  obj["base_url"] = maskUrlUserInfo(cfg.BaseURL);
  obj["model"] = cfg.Model;
  obj["skill_root"] = skillRoot;
  obj["timeout"] = cfg.TimeoutSecond;  // an integer, written without a point
  writeJSON(w, 200, obj);
  return w;
}

}  // namespace skill

// The exchange with the model: the settings checks that decide whether a
// request can be sent at all.
#include "ai/chat_exchange.h"

namespace skill {

AICallResult callAI(const JsonValue& /*ctx*/, const std::optional<AiConfig>& cfg) {
  const AiConfig settings = cfg ? *cfg : resolveAIConfig(std::nullopt);
  AICallResult result;
  if (settings.BaseURL.empty()) {
    result.FallbackReason = "missing AI base_url";
    return result;
  }
  if (settings.APIKey.empty()) {
    result.FallbackReason = "missing AI api_key";
    return result;
  }
  if (!settings.Enabled) {
    result.FallbackReason = "AI disabled by resolved config";
    return result;
  }
  // The HTTP exchange itself is not part of this build yet.
  result.FallbackReason = "request failed: AI exchange not available in this build";
  return result;
}

}  // namespace skill

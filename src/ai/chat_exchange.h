// The one exchange with the chat-completions endpoint of the model.
#pragma once

#include <optional>
#include <string>

#include "ai/ai_config.h"
#include "ai/ai_generated.h"
#include "core/json.h"

namespace skill {

struct AICallResult {
  std::optional<AIGenerated> Generated;  // none on every failure
  std::string FallbackReason;            // empty on success
  bool Attempted = false;  // true once the request reached the HTTP client
};

// Asks the model for a proposal for the conversion described by `ctx`.
// Never fails: every problem becomes the fallback reason. With `cfg` absent
// the settings are resolved without overrides.
AICallResult callAI(const JsonValue& ctx, const std::optional<AiConfig>& cfg);

}  // namespace skill

// The one exchange with the chat-completions endpoint of the model.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_config.h"
#include "ai/ai_generated.h"
#include "core/json.h"

namespace skill {

struct AiCallResult {
  std::optional<AIGenerated> Generated;  // none on every failure
  std::string FallbackReason;            // empty on success
  bool Attempted = false;  // true once the request reached the HTTP client
};

// Asked while the model is awaited; true means nobody wants the answer any
// more. An empty one is never asked.
using CancelCheck = std::function<bool()>;

// Largest reply body the exchange reads; a longer one fails the request.
inline constexpr size_t kMaxReplyBytes = size_t{64} << 20;

// Asks the model for a proposal for the conversion described by `ctx`.
// Never fails: every problem becomes the fallback reason. Neither the
// reason nor the proposal ever contains the API key (it reads "***"). With
// `cfg` absent the settings are resolved without overrides. Blocks for at
// most the settings' time-out, and never longer than kMaxAiTimeout. While
// the request is under way `cancelled` is asked about once a second (more
// often while bytes flow); once it says true the request is dropped and the
// reason is "request cancelled".
AiCallResult callAI(const JsonValue& ctx, const std::optional<AiConfig>& cfg,
                    const CancelCheck& cancelled = {});

// A reply body shortened for a fallback reason: trimmed, "empty response"
// when nothing is left, else its first 180 bytes followed by "..." when it
// is longer (the cut may split a UTF-8 character).
std::string compactErrorText(std::string_view raw);

}  // namespace skill

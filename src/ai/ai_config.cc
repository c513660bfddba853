// Placeholder replaced by the settings resolution.
#include "ai/ai_config.h"
namespace skill {
AiConfig resolveAIConfig(const std::optional<AiConfig>&) { return {}; }
}

// Resolves the AI connection settings from request overrides, the outside
// assistant's settings file, the environment and built-in defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace skill {

// The default provider, its alternate API host and its documentation host.
inline constexpr std::string_view kDefaultProviderHost = "open.bigmodel.cn";
inline constexpr std::string_view kAlternateProviderHost = "api.z.ai";
inline constexpr std::string_view kProviderDocsHost = "docs.z.ai";
// "https://" + kDefaultProviderHost + "/api/paas/v4"
inline constexpr std::string_view kDefaultAiBaseUrl =
    "https://open.bigmodel.cn/api/paas/v4";
// "https://" + kAlternateProviderHost + "/api/coding/paas/v4"
inline constexpr std::string_view kProviderCodingUrl =
    "https://api.z.ai/api/coding/paas/v4";
inline constexpr std::string_view kDefaultAiModel = "glm-5.1";
inline constexpr int64_t defaultAITimeout = 30;  // seconds
// The longest a model exchange may take, whatever the settings say: a
// conversion holds its request's thread and memory while it waits.
inline constexpr int64_t kMaxAiTimeout = 300;  // seconds

// Effective settings, or per-request overrides (an empty field, or a
// TimeoutSecond below 1, is not overridden; Enabled is then not consulted).
struct AiConfig {
  std::string BaseURL;
  std::string APIKey;
  std::string Model;
  int64_t TimeoutSecond = 0;  // whole seconds; at least 1 after resolution
  bool Enabled = false;       // BaseURL and APIKey both non-empty
};

// The effective settings; reads the settings file and the environment anew
// on every call. Never fails. An override base URL whose origin (scheme,
// host, port) differs from the resolved one takes only the override's own
// key: the stored key is never sent elsewhere.
AiConfig resolveAIConfig(const std::optional<AiConfig>& overrides);

// The decoded ~/.claude/settings.json, or nullopt when the home directory is
// unknown, the file unreadable or its content not a JSON object (null reads
// as an empty object).
std::optional<JsonValue> readClaudeSettings();

// The top-level member `key` when it is a JSON string, else "".
std::string getMapString(const JsonValue& settings, std::string_view key);

// Member `key` of the object `section` when both kinds fit, else "".
std::string getSectionValue(const JsonValue& settings, std::string_view section,
                            std::string_view key);

// The overrides in a request's "ai_config" member (null when missing); none
// when it is not an object or overrides nothing.
std::optional<AiConfig> parseAIConfig(const JsonValue& raw);

// An integer from a JSON number (truncated toward zero; INT64_MIN when the
// number lies outside the signed 64-bit range) or from a trimmed base-10
// string with an optional sign; nullopt for other kinds and unreadable or
// out-of-range strings.
std::optional<int64_t> toInt(const JsonValue& v);

// Trimmed; the provider's anthropic or documentation addresses map to its
// coding endpoint; trailing "/" removed.
std::string normalizeAIBaseURL(std::string_view raw);

// "abc***xyz" for keys over 6 characters, "***" for shorter ones (showing
// any of their characters would give away too much of them), "" for blank
// ones.
std::string maskSecret(std::string_view raw);

}  // namespace skill

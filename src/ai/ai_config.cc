// Merges request overrides, the settings file, the environment and the
// built-in defaults into the effective AI connection settings.
#include "ai/ai_config.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/url_parts.h"
#include "core/utf8.h"

namespace skill {
namespace {

// Each key of the settings file's sections is looked for in this order.
constexpr std::string_view kSections[] = {"env", "envs", "environment"};

// What an out-of-range number converts to: never positive, so that a
// time-out taken from it is ignored.
constexpr int64_t kOutOfRangeInt = std::numeric_limits<int64_t>::min();

// The first non-blank value of `key` across the sections, trimmed.
std::string sectionText(const JsonValue& settings, std::string_view key) {
  return firstNonEmpty({getSectionValue(settings, kSections[0], key),
                        getSectionValue(settings, kSections[1], key),
                        getSectionValue(settings, kSections[2], key)});
}

// The first positive value of `key` across the sections after `convert`.
int64_t sectionSeconds(const JsonValue& settings, std::string_view key,
                       int64_t (*convert)(std::string_view)) {
  return firstNonZeroInt(
      {convert(getSectionValue(settings, kSections[0], key)),
       convert(getSectionValue(settings, kSections[1], key)),
       convert(getSectionValue(settings, kSections[2], key))});
}

// Settings taken from the outside assistant's settings file; all empty when
// the file is absent.
AiConfig settingsLayer() {
  AiConfig cfg;
  const std::optional<JsonValue> found = readClaudeSettings();
  if (!found) {
    return cfg;
  }
  const JsonValue& s = *found;
  cfg.BaseURL =
      firstNonEmpty({getMapString(s, "base_url"), getMapString(s, "baseUrl"),
                     sectionText(s, "ANTHROPIC_BASE_URL")});
  cfg.APIKey =
      firstNonEmpty({getMapString(s, "api_key"), getMapString(s, "apiKey"),
                     sectionText(s, "ANTHROPIC_AUTH_TOKEN")});
  // The assistant's own model setting comes first here, unlike in the
  // environment.
  cfg.Model = firstNonEmpty({sectionText(s, "ANTHROPIC_DEFAULT_OPUS_MODEL"),
                             sectionText(s, "GLM_MODEL"),
                             getMapString(s, "defaultModel")});
  cfg.TimeoutSecond = firstNonZeroInt(
      {sectionSeconds(s, "API_TIMEOUT_MS", parseMillisToSeconds),
       sectionSeconds(s, "GLM_TIMEOUT", parseInt),
       sectionSeconds(s, "ANTHROPIC_TIMEOUT", parseInt)});
  return cfg;
}

// An environment variable's value; "" when unset.
std::string envText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Settings taken from the process environment.
AiConfig environmentLayer() {
  AiConfig cfg;
  cfg.BaseURL =
      firstNonEmpty({envText("GLM_BASE_URL"), envText("ANTHROPIC_BASE_URL"),
                     envText("GLM_API_BASE_URL")});
  cfg.APIKey =
      firstNonEmpty({envText("GLM_API_KEY"), envText("ANTHROPIC_AUTH_TOKEN"),
                     envText("OPENAI_API_KEY")});
  cfg.Model = firstNonEmpty({envText("GLM_MODEL"),
                             envText("ANTHROPIC_DEFAULT_OPUS_MODEL"),
                             envText("OPENAI_MODEL")});
  cfg.TimeoutSecond = firstNonZeroInt(
      {parseMillisToSeconds(envText("API_TIMEOUT_MS")),
       parseInt(envText("GLM_TIMEOUT")), parseInt(envText("ANTHROPIC_TIMEOUT")),
       parseInt(envText("OPENAI_TIMEOUT"))});
  return cfg;
}

// True when both addresses parse and share scheme, host and port.
bool sameOrigin(std::string_view a, std::string_view b) {
  const std::optional<UrlOrigin> oa = urlOrigin(a);
  const std::optional<UrlOrigin> ob = urlOrigin(b);
  return oa && ob && *oa == *ob;
}

}  // namespace

AiConfig resolveAIConfig(const std::optional<AiConfig>& overrides) {
  const AiConfig settingsCfg = settingsLayer();
  const AiConfig envCfg = environmentLayer();

  AiConfig cfg;
  cfg.BaseURL =
      firstNonEmpty({settingsCfg.BaseURL, envCfg.BaseURL, kDefaultAiBaseUrl});
  cfg.APIKey = firstNonEmpty({settingsCfg.APIKey, envCfg.APIKey});
  cfg.Model = firstNonEmpty({settingsCfg.Model, envCfg.Model, kDefaultAiModel});
  cfg.TimeoutSecond = firstNonZeroInt(
      {settingsCfg.TimeoutSecond, envCfg.TimeoutSecond, defaultAITimeout});
  cfg.BaseURL = normalizeAIBaseURL(cfg.BaseURL);

  if (overrides) {
    const std::string storedBaseUrl = cfg.BaseURL;
    cfg.BaseURL = firstNonEmpty({overrides->BaseURL, cfg.BaseURL});
    cfg.APIKey = firstNonEmpty({overrides->APIKey, cfg.APIKey});
    cfg.Model = firstNonEmpty({overrides->Model, cfg.Model});
    if (overrides->TimeoutSecond >= 1) {
      cfg.TimeoutSecond = overrides->TimeoutSecond;
    }
    cfg.BaseURL = normalizeAIBaseURL(cfg.BaseURL);
    // The stored key belongs to the stored address: a caller that points
    // the exchange at another origin must bring its own key, or anyone who
    // can send a request could collect the stored one.
    if (!cfg.BaseURL.empty() && !sameOrigin(cfg.BaseURL, storedBaseUrl)) {
      cfg.APIKey = trim(overrides->APIKey);
    }
  }

  cfg.Enabled = !cfg.BaseURL.empty() && !cfg.APIKey.empty();
  return cfg;
}

std::optional<AiConfig> parseAIConfig(const JsonValue& raw) {
  if (!raw.is_object()) {
    return std::nullopt;
  }
  AiConfig cfg;
  cfg.BaseURL = trim(getMapString(raw, "base_url"));
  cfg.APIKey = trim(getMapString(raw, "api_key"));
  cfg.Model = trim(getMapString(raw, "model"));
  if (const auto it = raw.find("timeout"); it != raw.end()) {
    const std::optional<int64_t> timeout = toInt(*it);
    if (timeout && *timeout > 0) {
      cfg.TimeoutSecond = *timeout;
    }
  }
  if (cfg.BaseURL.empty() && cfg.APIKey.empty() && cfg.Model.empty() &&
      cfg.TimeoutSecond == 0) {
    return std::nullopt;
  }
  return cfg;
}

std::optional<int64_t> toInt(const JsonValue& v) {
  switch (v.type()) {
    case JsonValue::value_t::number_integer:
      return v.get<int64_t>();
    case JsonValue::value_t::number_unsigned: {
      const auto u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return kOutOfRangeInt;
      }
      return static_cast<int64_t>(u);
    }
    case JsonValue::value_t::number_float: {
      const auto d = v.get<double>();
      // Casting a double outside [-2^63, 2^63) is undefined; NaN fails both
      // comparisons and lands here too.
      if (!(d >= -0x1p63 && d < 0x1p63)) {
        return kOutOfRangeInt;
      }
      return static_cast<int64_t>(d);
    }
    case JsonValue::value_t::string:
      return parseSignedInteger(v.get_ref<const std::string&>());
    default:
      return std::nullopt;
  }
}

std::string normalizeAIBaseURL(std::string_view raw) {
  std::string_view t = trimView(raw);
  if (t.empty()) {
    return "";
  }
  const std::string anthropicPath =
      std::string(kAlternateProviderHost) + "/api/anthropic";
  if (containsText(t, anthropicPath) || containsText(t, kProviderDocsHost)) {
    return std::string(kProviderCodingUrl);
  }
  while (!t.empty() && t.back() == '/') {
    t.remove_suffix(1);
  }
  return std::string(t);
}

std::string maskSecret(std::string_view raw) {
  const std::string_view t = trimView(raw);
  if (t.empty()) {
    return "";
  }
  // Byte offsets of every character, so the cut never splits one.
  std::vector<size_t> starts;
  for (size_t pos = 0; pos < t.size(); pos += decodeChar(t, pos).Width) {
    starts.push_back(pos);
  }
  const size_t count = starts.size();
  if (count <= 6) {
    return "***";
  }
  return std::string(t.substr(0, starts[3])) + "***" +
         std::string(t.substr(starts[count - 3]));
}

}  // namespace skill

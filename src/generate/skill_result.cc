// JSON form of SkillResult.
#include "generate/skill_result.h"

namespace skill {

void writeSkillResult(JsonWriter& w, const SkillResult& result) {
  w.beginObject();
  w.key("skill_name");
  w.string(result.SkillName);
  w.key("target_dir");
  w.string(result.TargetDir);
  w.key("files");
  w.beginObject();
  for (const auto& [path, text] : result.Files) {
    w.key(path);
    w.string(text);
  }
  w.endObject();
  w.key("metadata");
  w.value(result.Metadata.is_null() ? JsonValue::object() : result.Metadata);
  w.key("validation");
  w.stringList(result.Validation);
  w.key("risk_check");
  w.stringList(result.RiskCheck);
  w.key("ai_attempted");
  w.boolean(result.AIAttempted);
  w.key("ai_used");
  w.boolean(result.AIUsed);
  if (!result.AIFallbackReason.empty()) {
    w.key("ai_fallback_reason");
    w.string(result.AIFallbackReason);
  }
  if (!result.BlockingReason.empty()) {
    w.key("blocking_reason");
    w.string(result.BlockingReason);
  }
  w.endObject();
}

std::string writeSkillResultJson(const SkillResult& result, JsonStyle style) {
  JsonWriter w(style);
  // The file texts dominate; escapes rarely add more than a few percent.
  size_t estimate = 4096;
  for (const auto& [path, text] : result.Files) {
    estimate += path.size() + text.size() + text.size() / 16;
  }
  w.reserve(estimate);
  writeSkillResult(w, result);
  return w.take();
}

}  // namespace skill

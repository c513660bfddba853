// JSON form of SkillResult.
#include "generate/skill_result.h"

#include <vector>

namespace skill {
namespace {

// A generous guess of the size of `root` written as indented JSON: strings
// and keys with a quarter more for escapes, each value with room for its
// indentation and separators.
size_t estimateJsonSize(const JsonValue& root) {
  size_t total = 16;
  std::vector<const JsonValue*> open;
  const auto add = [&](const JsonValue& v) {
    total += 16;
    if (v.is_string()) {
      total += v.get_ref<const std::string&>().size() * 5 / 4;
    } else if (v.is_structured()) {
      open.push_back(&v);
    }
  };
  add(root);
  while (!open.empty()) {
    const JsonValue& container = *open.back();
    open.pop_back();
    if (container.is_object()) {
      for (auto it = container.begin(); it != container.end(); ++it) {
        total += it.key().size() * 5 / 4;
        add(*it);
      }
    } else {
      for (const JsonValue& v : container) {
        add(v);
      }
    }
  }
  return total;
}

}  // namespace

SkillResult::~SkillResult() { releaseJson(Metadata); }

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
  // Written in place: a copy would double every argument name it lists.
  if (result.Metadata.is_null()) {
    w.value(JsonValue::object());
  } else {
    w.value(result.Metadata);
  }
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
  // Room for everything at once: growing a buffer of a hundred megabytes
  // copies it and holds both copies for a moment. Pages reserved and never
  // written cost no memory, so the guess leans high.
  size_t estimate = 4096 + estimateJsonSize(result.Metadata);
  for (const auto& [path, text] : result.Files) {
    estimate += path.size() + text.size() + text.size() / 4 + 16;
  }
  w.reserve(estimate);
  writeSkillResult(w, result);
  return w.take();
}

}  // namespace skill

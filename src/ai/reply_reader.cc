// Reads a model's reply text into an AIGenerated record, leniently: finds
// the JSON payload, decodes it and coerces every field to its shape.
#include "ai/reply_reader.h"

#include <string>
#include <utility>

#include <re2/re2.h>

namespace skill {
namespace {

// A block fenced with the lower-case json tag, up to the nearest closing
// fence. Latin-1 makes every byte, invalid UTF-8 included, one character
// that "." matches; "(?s)" lets it match line feeds too. RE2 keeps the
// search linear even when a fence is opened and never closed.
const RE2& jsonFencePattern() {
  static const RE2 re("(?s)```json(.*?)```", RE2::Latin1);
  return re;
}

// The keys of an object, trimmed, blank ones left out; the values are
// never consulted.
void appendObjectKeys(const JsonValue& obj, StringList& out) {
  for (const auto& item : obj.items()) {
    std::string key = trim(item.key());
    if (!key.empty()) {
      out.push_back(std::move(key));
    }
  }
}

// A missing key reads as null.
const JsonValue& member(const JsonValue& obj, const char* key) {
  static const JsonValue kNull;
  const auto it = obj.find(key);
  return it == obj.end() ? kNull : *it;
}

}  // namespace

std::optional<std::string> extractJSONFromText(std::string_view raw) {
  const std::string_view text = trimView(raw);
  if (text.empty()) {
    return std::nullopt;
  }
  const re2::StringPiece input(text.data(), text.size());
  re2::StringPiece groups[2];
  if (jsonFencePattern().Match(input, 0, input.size(), RE2::UNANCHORED, groups,
                               2)) {
    return trim(std::string_view(groups[1].data(), groups[1].size()));
  }
  const size_t start = text.find('{');
  const size_t end = text.rfind('}');
  if (start == std::string_view::npos || end == std::string_view::npos ||
      start >= end) {
    return std::nullopt;
  }
  return trim(text.substr(start, end - start + 1));
}

Result<AIGenerated> parseAIGenerated(std::string_view raw) {
  Result<JsonValue> decoded = parseJsonObject(raw);
  if (!decoded) {
    return decoded.error();
  }
  const JsonValue& obj = *decoded;
  AIGenerated out;
  out.ToolName = coerceString(member(obj, "tool_name"));
  out.ToolDescription = coerceString(member(obj, "tool_description"));
  out.SkillDescription = coerceString(member(obj, "skill_description"));
  out.ArtifactFields = coerceStringSlice(member(obj, "artifact_fields"));
  out.FailureModes = coerceStringSlice(member(obj, "failure_modes"));
  out.SkillToml = coerceString(member(obj, "skill_toml"));
  out.SkillMd = coerceString(member(obj, "skill_md"));
  out.ImplementationNote = coerceString(member(obj, "implementation_notes"));
  out.AssetNote = coerceString(member(obj, "asset_notes"));
  out.RiskCheck = coerceStringSlice(member(obj, "risk_check"));
  return out;
}

std::string coerceString(const JsonValue& v) {
  if (v.is_string()) {
    return trim(v.get_ref<const std::string&>());
  }
  if (v.is_number()) {
    return trim(renderValue(v));
  }
  if (v.is_boolean()) {
    return v.get<bool>() ? "true" : "false";
  }
  return "";
}

StringList coerceStringSlice(const JsonValue& v) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (isBlank(s)) {
      return {};
    }
    // Models put one item per line as often as they separate with commas.
    return dedupeStrings(parseCommaValues(replaceAll(s, "\n", ",")));
  }
  if (v.is_array()) {
    StringList items;
    for (const JsonValue& element : v) {
      if (element.is_string()) {
        std::string s = trim(element.get_ref<const std::string&>());
        if (!s.empty()) {
          items.push_back(std::move(s));
        }
      } else if (element.is_object()) {
        appendObjectKeys(element, items);
      } else {
        std::string s = coerceString(element);
        if (!s.empty()) {
          items.push_back(std::move(s));
        }
      }
    }
    return dedupeStrings(items);
  }
  if (v.is_object()) {
    StringList keys;
    appendObjectKeys(v, keys);
    return dedupeStrings(keys);
  }
  if (v.is_number() || v.is_boolean()) {
    return {coerceString(v)};
  }
  return {};
}

bool hasUsableAIOutput(const std::optional<AIGenerated>& out) {
  if (!out) {
    return false;
  }
  return !isBlank(out->ToolName) || !isBlank(out->ToolDescription) ||
         !isBlank(out->SkillDescription) || !isBlank(out->SkillToml) ||
         !isBlank(out->SkillMd);
}

}  // namespace skill

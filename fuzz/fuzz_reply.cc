// Fuzzes the reading of a model's reply: payload extraction, decoding into
// an AIGenerated record and the text and list coercions. Texts come out
// trimmed; list items trimmed, never blank and never repeated.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ai/reply_reader.h"
#include "core/json.h"
#include "core/text.h"
#include "fuzz_check.h"

namespace {

using skill::fuzz::check;

// Passes the text itself as the detail, so a failed check prints the untrimmed value that broke
// it.
void checkText(const std::string& text, const char* what) {
  check(skill::trim(text) == text, what, text);
}

// One set per call, so uniqueness is checked within a single list only: ["a", "a"] fails on the
// second insert, whose .second is false.
void checkList(const skill::StringList& items, const char* what) {
  std::set<std::string> seen;
  for (const std::string& item : items) {
    check(skill::trim(item) == item, what, item);
    check(!skill::isBlank(item), what, item);
    check(seen.insert(item).second, what, item);
  }
}

// Only the five text fields decide usability; ImplementationNote, AssetNote and the three lists
// never make a record usable on their own.
void checkRecord(const skill::AIGenerated& out) {
  checkText(out.ToolName, "tool_name is trimmed");
  checkText(out.ToolDescription, "tool_description is trimmed");
  checkText(out.SkillDescription, "skill_description is trimmed");
  checkText(out.SkillToml, "skill_toml is trimmed");
  checkText(out.SkillMd, "skill_md is trimmed");
  checkText(out.ImplementationNote, "implementation_notes is trimmed");
  checkText(out.AssetNote, "asset_notes is trimmed");
  checkList(out.ArtifactFields, "artifact_fields: trimmed, non-blank, unique");
  checkList(out.FailureModes, "failure_modes: trimmed, non-blank, unique");
  checkList(out.RiskCheck, "risk_check: trimmed, non-blank, unique");
  const bool usable =
      !skill::isBlank(out.ToolName) || !skill::isBlank(out.ToolDescription) ||
      !skill::isBlank(out.SkillDescription) || !skill::isBlank(out.SkillToml) ||
      !skill::isBlank(out.SkillMd);
  check(skill::hasUsableAIOutput(out) == usable,
        "usability follows the five text fields");
}

// The coercions on a value and on each of its members or elements.
void checkCoercions(const skill::JsonValue& v) {
  checkText(skill::coerceString(v), "coerceString is trimmed");
  checkList(skill::coerceStringSlice(v),
            "coerceStringSlice: trimmed, non-blank, unique");
  // Only one level deep: each member or element is coerced, but nested containers are not walked
  // further.
  if (v.is_array() || v.is_object()) {
    check(skill::coerceString(v).empty(), "containers coerce to no text");
    for (const skill::JsonValue& item : v) {
      checkText(skill::coerceString(item), "coerceString is trimmed");
      checkList(skill::coerceStringSlice(item),
                "coerceStringSlice: trimmed, non-blank, unique");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> payload = skill::extractJSONFromText(raw);
  // Blank input must yield no payload; for non-blank input either outcome is allowed.
  if (skill::isBlank(raw)) {
    check(!payload.has_value(), "a blank reply has no payload");
  }
  if (payload) {
    check(skill::trim(*payload) == *payload, "the payload is trimmed",
          *payload);
    // A payload that is not a valid record is simply skipped, since extraction does not promise
    // decodable JSON.
    const skill::Result<skill::AIGenerated> out =
        skill::parseAIGenerated(*payload);
    if (out) {
      checkRecord(*out);
    }
  }
  // The input itself as a payload reaches the coercions with every kind.
  const skill::Result<skill::AIGenerated> direct = skill::parseAIGenerated(raw);
  if (direct) {
    checkRecord(*direct);
  }
  // Coercions are exercised only on input that parses as JSON; other bytes reach them through
  // neither path.
  const skill::Result<skill::JsonValue> value = skill::parseJson(raw);
  if (value) {
    checkCoercions(*value);
  }
  // Independent of the input: an absent record is never usable.
  check(!skill::hasUsableAIOutput(std::nullopt), "no record is not usable");
  return 0;
}

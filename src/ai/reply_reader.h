// Reads a model's reply text into an AIGenerated record, leniently: finds
// the JSON payload in prose or a fenced block and coerces every field to
// the shape the record needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_generated.h"
#include "core/error.h"
#include "core/json.h"

namespace skill {

// The payload of a reply: the first ```json fenced block's content,
// trimmed, else the text from the first "{" to the last "}"; none when the
// text is blank or holds no such span.
std::optional<std::string> extractJSONFromText(std::string_view raw);

// Decodes the payload (an object, or null for an empty one) and reads the
// ten fields. Fails with the decoder's message.
Result<AIGenerated> parseAIGenerated(std::string_view raw);

// A text from any JSON kind: strings trimmed, numbers and booleans rendered,
// null, arrays and objects empty.
std::string coerceString(const JsonValue& v);

// A list from any JSON kind: a string split at commas and line feeds, an
// array's usable elements, an object's keys; trimmed, no blanks, no repeats.
StringList coerceStringSlice(const JsonValue& v);

// True when the record exists and names a tool, describes the tool or the
// skill, or supplies a SKILL.toml or SKILL.md text.
bool hasUsableAIOutput(const std::optional<AIGenerated>& out);

}  // namespace skill

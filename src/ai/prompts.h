// The two fixed prompts sent to the model: the system prompt that sets the
// packager's role and the user prompt that carries the conversion context.
#pragma once

#include <string>
#include <string_view>

namespace skill {

// The system prompt, without leading or trailing line feeds.
std::string_view systemPrompt();

// The user prompt template: fixed text with one "%s" line where the
// context JSON goes; no final line feed.
std::string_view userPromptTemplate();

// The user prompt: the template with its "%s" replaced by `rawCtx`, the
// compact JSON of the conversion context. Not trimmed.
std::string buildUserPrompt(std::string_view rawCtx);

}  // namespace skill

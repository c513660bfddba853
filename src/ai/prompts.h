// The two fixed prompts sent to the model: the system prompt that sets the
// packager's role and the user prompt that carries the conversion context.
#pragma once

#include <string>
#include <string_view>

namespace skill {

// The system prompt, without leading or trailing line feeds.
std::string_view systemPrompt();

// The user prompt: a fixed template, no final line feed, whose one "%s"
// line is replaced by `rawCtx`, the compact JSON of the conversion context
// (so buildUserPrompt("%s") is the template itself). Not trimmed.
std::string buildUserPrompt(std::string_view rawCtx);

}  // namespace skill

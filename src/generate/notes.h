// Builds references/implementation-notes.md and assets/notes.md.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"
#include "generate/arg_map.h"
#include "generate/skill_contract.h"

namespace skill {

// The eight-line implementation notes, ending with one line feed.
std::string buildReferenceNotes(const SkillContract& contract);

// The six-line asset notes; a blank domain shows as "未设置".
std::string buildAssetNotes(const SkillContract& contract);

}  // namespace skill

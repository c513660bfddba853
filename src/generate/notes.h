// Builds references/implementation-notes.md and assets/notes.md.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"
#include "generate/arg_map.h"

namespace skill {

// The eight-line implementation notes, ending with one line feed.
std::string buildReferenceNotes(std::string_view skillName,
                                std::string_view toolName, const ArgMap& args,
                                const StringList& fields);

// The six-line asset notes; a blank domain shows as "未设置".
std::string buildAssetNotes(std::string_view skillName, std::string_view domain,
                            std::string_view mode);

}  // namespace skill

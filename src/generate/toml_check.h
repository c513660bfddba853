// Checks that a SKILL.toml text is a well-formed TOML document.
#pragma once

#include <string_view>

namespace skill {

// True when `text` parses as TOML. Used on model-proposed declarations,
// which are replaced by the built one when they would not load.
bool isValidToml(std::string_view text);

}  // namespace skill

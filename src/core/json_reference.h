// parseJson's rules applied by nlohmann's parser alone, without the fast
// RapidJSON reading: the outcome parseJson must match, for checking it.
#pragma once

#include <string_view>

#include "core/json.h"

namespace skill {

// Decodes `text` exactly as parseJson must: the same value (every number a
// double, -0 kept) or the same error message. Several times slower than
// parseJson on large texts.
Result<JsonValue> parseJsonReference(std::string_view text);

}  // namespace skill

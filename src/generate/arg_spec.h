// Reads declared arguments: "@path" of a JSON object file, an inline
// JSON object, or a comma-separated list of name=desc, name:desc or name.
#pragma once

#include <string_view>

#include "core/error.h"
#include "core/fs.h"
#include "generate/arg_map.h"

namespace skill {

// The arguments the text declares; an empty map for a blank text or a bare
// "@". Fails with the file's reading error or the JSON decoding error; the
// list form never fails. JSON member values become descriptions through
// renderValue. `files` says which kinds of file "@path" may name.
Result<ArgMap> parseArgSpec(std::string_view raw,
                            FileAccess files = FileAccess::Any);

}  // namespace skill

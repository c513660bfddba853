// Reads declared arguments: "@path" of a JSON object file, an inline
// JSON object, or a comma-separated list of name=desc, name:desc or name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "generate/arg_map.h"

namespace skill {

// The text of the file that "@path" names, or its reading error. The reader
// itself touches no file: whoever calls it decides how files are read.
using ArgFileLoader =
    std::function<Result<std::string>(const std::string& path)>;

// The arguments the text declares; an empty map for a blank text or a bare
// "@". Fails with the file's reading error or the JSON decoding error; the
// list form never fails. JSON member values become descriptions through
// renderValue.
Result<ArgMap> parseArgSpec(std::string_view raw,
                            const ArgFileLoader& loadFile);

}  // namespace skill

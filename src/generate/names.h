// Turns loose user input into the skill's names: slug, tool name, bare
// domain and default name; plus the small list and text shapers the
// pipeline needs.
#pragma once

#include <string>
#include <string_view>

#include "core/json.h"
#include "core/text.h"
#include "generate/arg_map.h"

namespace skill {

// Lower-case letters, digits, "_" and "-" only, runs of anything else as
// one "-", no "-" at either end, at most 56 characters; "skill" when
// nothing is left.
std::string slugify(std::string_view s);

// A tool name of lower-case letters, digits and "_"; `fallback` unchanged
// when nothing usable is left, and `fallback` + "_" in front of a name that
// would start with a digit.
std::string normalizeToolName(std::string_view v, std::string_view fallback);

// The host part of a domain or address: trimmed, one "http://" and then one
// "https://" prefix removed, cut at the first "/".
std::string stripDomain(std::string_view raw);

// `skillName` when it has any length; else the script file's name without
// its extension; "converted-skill" when there is no path either.
std::string deriveDefaultName(std::string_view skillName,
                              std::string_view jsPath);

// The names of `m` in its order.
StringList keysFromMap(const ArgMap& m);

// The same as a JSON array, built without a list in between.
JsonValue keysAsJsonArray(const ArgMap& m);

// `s` with a line feed appended unless it already ends with one.
std::string ensureTrailNewline(std::string s);

}  // namespace skill
